#!/bin/bash
# A test stub of the pack tool's PE writer, stamped on the host and run under Wine in a prefix of
# its own (it needs a private mount namespace): the stub finds each added resource in German
# (1031) with the size and CRC-32 of the file stamped, finds its own resources as they were
# before, and its header holds the checksum that imagehlp computes of its file.
# usage: wine_stamp_case.sh <stub: plain (resources last) or reloc (.reloc behind them)>
# Environment: WINE_LOADER, WINESERVER, WINE_BASE_PREFIX, WORK_DIR, WINE_I386_LOADER for a 32-bit
# stub, STAMP_STUB (the host program that runs the writer), STUBS (the stubs of the build's
# architecture, from tests/packtool/stub/build_stubs.sh).
set -euo pipefail
# shellcheck source=SCRIPTDIR/wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

stub=$1
begin_case "stamp_$stub"
start_display

# The resources to add, "type name file": names that the stub finds only when each directory is
# in the lookup's order (a name before a longer one that starts with it, types beside the stub's
# own TXT), an empty one, and sizes that leave the next resource's data to be aligned.
files=$WORK/files
mkdir "$files"
# filled <size> <text>: the text again and again, cut at the size.
filled() {
  head -c "$1" < <(yes "$2")
}
printf 'Bell_Ring.mp3\r\n' >"$files/contents"
filled 5000 'bell ring' >"$files/bell_ring"
: >"$files/b"
filled 70001 'A and B' >"$files/ab"
printf 'a' >"$files/a"
filled 333 'A, A' >"$files/aa"
filled 1234 'zip' >"$files/zip"
filled 4321 'another zip' >"$files/zip2"
added="TXT CONTENTS contents
MP3 BELL_RING bell_ring
MP3 B b
MP3 AB ab
MP3 A a
MP3 AA aa
ZIP X0A1B2C3D zip
ZIP X0A1B2C3C zip2"
# The stub's own resources, in the language of its resource script.
own="TXT NOTES 1033
#16 #1 1033
#14 MAINICON 1033
#3 #1 1033"

# The CRC-32 of a file, as gzip's trailer records it.
crc32() {
  gzip -c <"$1" | tail -c 8 | od -An -N4 -tx4 | tr -d ' '
}

arguments=()
queries=()
while read -r type name file; do
  arguments+=("$type" "$name" "$files/$file")
  queries+=("$type" "$name" 1031)
done <<<"$added"
read -ra own_queries <<<"$(tr '\n' ' ' <<<"$own")"
queries+=("${own_queries[@]}")

cp "$STUBS/$stub.exe" "$WORK/stub.exe"
"$STAMP_STUB" "$WORK/stub.exe" "$WORK/stamped.exe" "${arguments[@]}" ||
  fail "the writer refused the $stub stub"
"$STAMP_STUB" "$WORK/stub.exe" "$WORK/stamped-again.exe" "${arguments[@]}"
cmp -s "$WORK/stamped.exe" "$WORK/stamped-again.exe" || fail "two stamps of one stub differ"

# probe <exe> <report>: the stub's answers to the queries in WORK/<report>, without the CRs of
# Wine's console.
probe() {
  local output=$WORK/$2
  "$WINE_LOADER" "$1" "${queries[@]}" 2>"$output.errors" | tr -d '\r' >"$output" ||
    fail "$(basename "$1") failed under Wine: $(cat "$output.errors")"
}
probe "$WORK/stub.exe" before
probe "$WORK/stamped.exe" after

while read -r type name file; do
  expected="$type $name 1031 $(stat -c %s "$files/$file") $(crc32 "$files/$file")"
  grep -qxF "$expected" "$WORK/after" ||
    fail "expected '$expected', the stamped stub reports: $(grep "^$type $name " "$WORK/after")"
  grep -qxF "$type $name 1031 missing" "$WORK/before" || fail "the stub had $type $name before"
done <<<"$added"
while read -r type name language; do
  expected=$(grep "^$type $name $language " "$WORK/before")
  [[ $expected != *missing ]] || fail "the stub lacks its own $type $name"
  grep -qxF "$expected" "$WORK/after" || fail "the stamped stub lost its '$expected'"
done <<<"$own"

read -r _ recorded computed < <(grep '^checksum ' "$WORK/after") ||
  fail "no checksum reported: $(cat "$WORK/after")"
[[ $recorded == "$computed" && $recorded != 00000000 ]] ||
  fail "the header's checksum is $recorded, imagehlp computes $computed"
