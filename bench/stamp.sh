#!/usr/bin/env bash
# The time that frostlark-pack takes to stamp the shipped pack (payload/, about 1.5 MB) into each
# stub that the given build trees hold, the median of 21 runs after one to warm the file cache.
# A run is timed from just before the tool starts to just after it ends with bash's own clock, so
# that no other program's start is counted. The target is under 100 ms; it is reported, not
# asserted.
# usage: bash bench/stamp.sh [build tree...]   (default: build/linux build/win32 build/win64)
set -euo pipefail
cd "$(dirname "$0")/.."
trees=("$@")
((${#trees[@]} > 0)) || trees=(build/linux build/win32 build/win64)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tree in "${trees[@]}"; do
  for stub in "$tree/quorvel-frostlark-stub" "$tree/QuorvelFrostlark-stub.exe"; do
    [[ -x $tree/frostlark-pack && -f $stub ]] || continue
    "$tree/frostlark-pack" "$stub" payload "$work/installer"
    times=()
    for _ in $(seq 21); do
      # $EPOCHREALTIME is seconds with six decimals: without the point, microseconds.
      start=$EPOCHREALTIME
      "$tree/frostlark-pack" "$stub" payload "$work/installer"
      end=$EPOCHREALTIME
      times+=($((10#${end/[.,]/} - 10#${start/[.,]/})))
    done
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 11p)
    verdict="within the 100 ms target"
    ((median < 100000)) || verdict="over the 100 ms target"
    printf '%s: %d.%d ms (median of 21; %s bytes written), %s\n' "$stub" $((median / 1000)) \
      $((median % 1000 / 100)) "$(stat -c %s "$work/installer")" "$verdict"
  done
done
