#!/usr/bin/env bash
# Makes sure that this machine runs 32-bit x86 programs, and so 32-bit Wine: natively where the
# kernel can, otherwise through qemu's user-mode emulator. Debian's qemu-user-static registers no
# handler for the machine's own family, so this registers qemu-i386-static with the kernel's
# binfmt_misc (until the next reboot), with the flag that opens the emulator at once so that it
# also serves mount namespaces. Says what it did; fails, and the tests that run the 32-bit
# installer are skipped, where neither can be had.
set -euo pipefail

readonly binfmt=/proc/sys/fs/binfmt_misc emulator=/usr/bin/qemu-i386-static
# A 32-bit program that the installed packages provide: the 32-bit Wine loader.
readonly probe=/usr/lib/wine/wine
# The ELF header of an i386 executable or shared object, and the bits of it that must match.
readonly magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
readonly mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

cannot() {
  echo "32-bit programs cannot run here ($*): the tests of the 32-bit installer are skipped." >&2
  exit 1
}

[[ -x $probe ]] || cannot "no $probe"
if "$probe" --version >/dev/null 2>&1; then
  exit 0
fi
[[ -x $emulator ]] || cannot "the kernel runs none itself, and there is no $emulator"
if ! mountpoint -q "$binfmt"; then
  "${sudo[@]}" mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
    cannot "the kernel runs none itself, and binfmt_misc cannot be mounted"
fi
echo "The kernel runs no 32-bit programs itself: registering $emulator for them with binfmt_misc."
# The kernel reads the \x escapes itself.
printf '%s' ":qemu-i386:M::$magic:$mask:$emulator:F" |
  "${sudo[@]}" tee "$binfmt/register" >/dev/null 2>&1 || cannot "the registration was refused"
"$probe" --version >/dev/null 2>&1 || cannot "$probe does not start under $emulator"
