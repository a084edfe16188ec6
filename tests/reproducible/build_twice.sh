#!/bin/bash
# Builds the installer twice from the same sources, in separate folders and with the sources at two
# paths, and compares the two stubs and the two installers byte for byte, and what each build's
# frostlark-pack makes of the other's stub: a published installer can then be checked against a
# build of its commit.
# usage: build_twice.sh <source tree> <work folder> <program file name> <stub file name>
#          <pack folder> [cmake arguments...]
set -euo pipefail
source_tree=$1 work=$2 program=$3 stub=$4 pack=$5
shift 5
rm -rf "$work"
mkdir -p "$work/a-copy-of-the-sources"
trap 'rm -rf "$work"' EXIT
# The copy leaves out the source tree's build trees and Git's files.
tar -C "$source_tree" --exclude=./build --exclude=./.git -cf - . |
  tar -C "$work/a-copy-of-the-sources" -xf -

# build <source tree> <build tree> <cmake arguments...>: the log is shown only when it fails.
build() {
  if ! { cmake -S "$1" -B "$2" -G Ninja "${@:3}" && cmake --build "$2" --target installer; } \
    >"$2.log" 2>&1; then
    cat "$2.log" >&2
    exit 1
  fi
}
build "$source_tree" "$work/first" "$@"
build "$work/a-copy-of-the-sources" "$work/second-build-tree" "$@"

# same <file> <file>: fails showing the first differences.
same() {
  if ! cmp -s "$1" "$2"; then
    echo "FAIL: $1 and $2 differ (offset, octal bytes):" >&2
    cmp -l "$1" "$2" | head -n 20 >&2
    exit 1
  fi
}
first=$work/first second=$work/second-build-tree
same "$first/$stub" "$second/$stub"
same "$first/$program" "$second/$program"
"$second/frostlark-pack" "$first/$stub" "$pack" "$work/stamped-by-the-second-tool"
same "$first/$program" "$work/stamped-by-the-second-tool"
echo "ok: two builds of $program and $stub are identical ($(stat -c %s "$first/$program") bytes)"
