#!/usr/bin/env bash
# Builds the installer from a pack that holds "a|b.mp3", a name that Windows cannot create and that
# a ninja file cannot name: the build must stop at frostlark-pack with its message for that file,
# not at ninja's missing file, and leave no installer.
# usage: refused_name_build.sh <source tree> <work folder> [cmake arguments...]
set -euo pipefail
source_tree=$1 work=$2
shift 2
rm -rf "$work"
mkdir -p "$work/pack/sounds"
trap 'rm -rf "$work"' EXIT
printf 'bytes' >"$work/pack/sounds/good.mp3"
printf 'bytes' >"$work/pack/sounds/a|b.mp3"

log=$work/build.log
cmake -S "$source_tree" -B "$work/build" -G Ninja -DPACK_DIR="$work/pack" "$@" >"$log" 2>&1 || {
  cat "$log" >&2
  echo "FAIL: the configure step failed" >&2
  exit 1
}
if cmake --build "$work/build" --target installer >>"$log" 2>&1; then
  echo "FAIL: the pack was stamped" >&2
  exit 1
fi
for installer in "$work/build/quorvel-frostlark" "$work/build/QuorvelFrostlark.exe"; do
  if [[ -e $installer ]]; then
    echo "FAIL: the installer $installer was left" >&2
    exit 1
  fi
done
expected="frostlark-pack: $work/pack/sounds/a|b.mp3: holds the character '|', which Windows does not allow in a file name"
if ! grep -qxF "$expected" "$log"; then
  cat "$log" >&2
  echo "FAIL: the build did not stop with: $expected" >&2
  exit 1
fi
echo "ok: the build stopped with: $expected"
