# shellcheck shell=bash
# Shared by the Wine test scripts (sourced): the display work of both platforms (display.sh), a
# prefix of the case's own, ending the prefix's processes and the helper under Wine. Expects
# WINE_LOADER and WINESERVER in the environment, and WORK, a folder of the sourcing script, to be
# set before start_display.

export WINEDEBUG=${WINEDEBUG--all}
export WINEARCH=win64
# No installer dialogs for Mono or Gecko: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The guest address space of 32-bit Wine processes under qemu: the 2 GB of a program that is not
# large-address-aware and the 32 MB above them that Wine's 32-bit loader reserves (its top-down
# allocations and heaps reach 0x82000000). qemu walks this space page by page while Wine reserves
# it, so the usual 4 GB would cost over a minute at every start; without any, qemu cannot give
# Wine the fixed addresses it needs.
export QEMU_RESERVED_VA=0x82000000

readonly WAIT_SECONDS=120 # how long any wait may take before the test fails
readonly skipped=77       # the exit code by which a test reports itself skipped
# shellcheck source=SCRIPTDIR/../display.sh
source "$(dirname "${BASH_SOURCE[0]}")/../display.sh"

# A 32-bit case (WINE_I386_LOADER is set) on a machine that cannot run 32-bit programs is skipped,
# never passed: tools/enable-i386-programs.sh lets it run them.
skip_without_32_bit_wine() {
  [[ -n ${WINE_I386_LOADER:-} ]] || return 0
  "$WINE_I386_LOADER" --version >/dev/null 2>&1 && return 0
  echo "SKIP: 32-bit Wine ($WINE_I386_LOADER) cannot run on this machine"
  exit "$skipped"
}

# use_own_prefix <folder>: the case's Wine prefix, a copy of WINE_BASE_PREFIX written to in
# <folder>/changes only (an overlay mount that its private mount namespace alone sees, gone with
# it), so that cases run side by side and none sees another's traces.
use_own_prefix() {
  [[ $(readlink /proc/self/ns/mnt) != "$(readlink /proc/1/ns/mnt)" ]] ||
    fail "not in a private mount namespace"
  mkdir -p "$1/changes" "$1/overlay-work" "$1/prefix"
  mount -t overlay quorvel-wine-prefix \
    -o "lowerdir=${WINE_BASE_PREFIX:?},upperdir=$1/changes,workdir=$1/overlay-work" "$1/prefix"
  export WINEPREFIX=$1/prefix
}

# drop_own_prefix <folder>: the case's prefix and its changes, once no Wine process holds them.
drop_own_prefix() {
  umount "$1/prefix"
  rm -rf "$1/prefix" "$1/changes" "$1/overlay-work"
}

# Ends every Wine process of the prefix, so that the next test starts with its own display.
stop_wine() {
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
}

helper() {
  "$WINE_LOADER" "$HELPER" "$@"
}
