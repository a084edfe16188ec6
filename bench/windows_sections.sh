#!/bin/bash
# The sections of both Windows executables, in bytes, and the program's own code and data: the file
# less its resources (the pack, the logos, the icon, the manifest and the version).
# usage: bench/windows_sections.sh [build folder of win32] [build folder of win64]
#        (after building the win32 and win64 presets; defaults: build/win32 and build/win64)
set -euo pipefail

source_tree=$(cd "$(dirname "$0")/.." && pwd)
win32=${1:-$source_tree/build/win32}/QuorvelFrostlark.exe
win64=${2:-$source_tree/build/win64}/QuorvelFrostlark.exe
for file in "$win32" "$win64"; do
  [[ -e $file ]] || { echo "missing $file: build the win32 and win64 presets first" >&2; exit 1; }
done

# sections <objdump> <exe>: "name size" per section, the size in decimal; objdump cuts names to
# eight characters, as the PE header holds them.
sections() {
  "$1" -h "$2" | awk '$1 ~ /^[0-9]+$/ { print $2, $3 }' | while read -r name hex; do
    echo "$name $((16#$hex))"
  done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sections i686-w64-mingw32-objdump "$win32" >"$work/win32"
sections x86_64-w64-mingw32-objdump "$win64" >"$work/win64"
awk -v size32="$(stat -c %s "$win32")" -v size64="$(stat -c %s "$win64")" '
  FNR == 1 { build++ }
  !($1 in seen) { seen[$1] = 1; order[++count] = $1 }
  { bytes[$1, build] = $2 }
  function row(name, a, b) { printf "%-22s %10s %10s\n", name, a, b }
  function kb(n) { return sprintf("%.1f KB", n / 1024) }
  END {
    row("section", "win32", "win64")
    for (i = 1; i <= count; i++) row(order[i], bytes[order[i], 1], bytes[order[i], 2])
    row("file", size32, size64)
    own32 = size32 - bytes[".rsrc", 1]; own64 = size64 - bytes[".rsrc", 2]
    row("own code and data", own32, own64)
    row("", kb(own32), kb(own64))
  }' "$work/win32" "$work/win64"
