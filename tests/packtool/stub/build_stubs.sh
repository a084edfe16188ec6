#!/bin/bash
# Builds the PE writer's test stubs with one mingw-w64 tool chain, from probe.c and two resource
# scripts, probe.rc and probe_version.rc, as the installer has: the linker merges their resources
# into a section whose size in the file it leaves unaligned, the padding after it.
#   plain.exe          its resource section the last section
#   reloc.exe          the base relocations (.reloc) behind the resource section, as the linker
#                      leaves them by default
#   extra_section.exe  plain.exe with one more section, .extra, behind the resource section
#   signed.exe         reloc.exe signed with a throwaway certificate
# usage: build_stubs.sh <tool prefix, e.g. x86_64-w64-mingw32> <output folder>
set -euo pipefail
prefix=$1 out=$2
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Made anew: osslsigncode writes no file that exists.
rm -rf "$out"
mkdir -p "$out"

for script in probe probe_version; do
  "$prefix-windres" -O coff -I "$here" "$here/$script.rc" -o "$work/$script.res"
done
build() {
  "$prefix-gcc" -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -s -Wl,--no-insert-timestamp "$@" \
    "$here/probe.c" "$work/probe.res" "$work/probe_version.res" -limagehlp
}
build -Wl,--disable-reloc-section -o "$out/plain.exe"
build -o "$out/reloc.exe"

# objcopy places an added section where it is told: at the end of the image.
image_field() {
  "$prefix-objdump" -p "$out/plain.exe" | awk -v field="$1" '$1 == field {print "0x" $2}'
}
printf 'data of a section behind the resources\n' >"$work/extra"
"$prefix-objcopy" --add-section .extra="$work/extra" \
  --set-section-flags .extra=contents,alloc,load,readonly,data \
  --change-section-vma .extra=$(($(image_field ImageBase) + $(image_field SizeOfImage))) \
  "$out/plain.exe" "$out/extra_section.exe"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=PE writer test signer" \
  -addext extendedKeyUsage=codeSigning -keyout "$work/key.pem" -out "$work/certificate.pem" \
  2>/dev/null
osslsigncode sign -certs "$work/certificate.pem" -key "$work/key.pem" -in "$out/reloc.exe" \
  -out "$out/signed.exe" >/dev/null
