#!/bin/bash
# Builds the installer twice from the same sources, in separate folders and with the sources at two
# paths, and compares the two executables byte for byte: a published installer can then be checked
# against a build of its commit.
# usage: build_twice.sh <source tree> <work folder> <program file name> [cmake arguments...]
set -euo pipefail
source_tree=$1 work=$2 program=$3
shift 3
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

first=$work/first/$program second=$work/second-build-tree/$program
if ! cmp -s "$first" "$second"; then
  echo "FAIL: the two builds of $program differ (offset, octal bytes):" >&2
  cmp -l "$first" "$second" | head -n 20 >&2
  exit 1
fi
echo "ok: two builds of $program are identical ($(stat -c %s "$first") bytes)"
