#!/usr/bin/env bash
# Start-up and footprint of the Linux installer on a private Xvfb, as medians of several starts
# with a fresh data folder each: process start to window mapped, process start to the first tick
# (seen as the first file's creation, which follows the tick at once: the run reads the manifest
# and opens the first file), the run's time beyond its pauses of 100 ms per file (first file
# created to progress bar hidden), the whole start's time beyond its prescribed waits (the first
# tick's 1000 ms and the pauses: start to progress bar hidden, less both), and peak RSS.
# usage: bench/startup.sh [RUNS] [INSTALLER]   (default 7 runs of the linux preset's installer,
#        which it builds first)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
installer=${2:-}

if [[ -z $installer ]]; then
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target installer >/dev/null
  installer=build/linux/quorvel-frostlark
fi
work=$(mktemp -d)
xvfb_pid=""
stop() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT

g++ -O2 -std=c++20 -o "$work/startup_probe" bench/startup_probe.cpp -lX11

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
until [[ -s $work/display ]]; do sleep 0.1; done
DISPLAY=:$(head -1 "$work/display")
export DISPLAY

: >"$work/results"
for ((run = 1; run <= runs; run++)); do
  export HOME=$work/home-$run XDG_DATA_HOME=$work/data-$run
  mkdir -p "$HOME" "$XDG_DATA_HOME/Quorvel/skins" "$XDG_DATA_HOME/Quorvel/sounds"
  "$work/startup_probe" "$XDG_DATA_HOME/Quorvel/skins" "$XDG_DATA_HOME/Quorvel/sounds" \
    "$installer" >>"$work/results"
done

# Each start's time beyond its waits, as an eighth column.
awk '{printf "%s %.1f\n", $0, $2 + $3 - 1000 - 100 * $4}' "$work/results" >"$work/with-total"
mv "$work/with-total" "$work/results"

# For scale: how long this machine takes to start and end a program that does nothing.
trivial=$(for ((run = 1; run <= runs; run++)); do
  before=$EPOCHREALTIME
  /bin/true
  awk -v a="$before" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.1f\n", (b - a) * 1000}'
done | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')

# median COLUMN: the median of one column of the results.
median() { awk -v c="$1" '{print $c}' "$work/results" | sort -n | awk '{v[NR] = $1} END {
  print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

files=$(median 4)
echo "Linux installer, $runs starts on Xvfb ($installer), medians:"
echo "  start to window mapped:        $(median 1) ms   (target < 50)"
echo "  start to first tick:           $(median 2) ms   (target 1000 +- 30)"
echo "  run beyond its pauses:         $(awk -v r="$(median 3)" -v f="$files" \
  'BEGIN {printf "%.1f", r - 100 * f}') ms   (target < 30; $(median 3) ms for $files files)"
echo "  start to finished beyond waits: $(median 8) ms   (target < 60)"
echo "  start to last file complete, beyond the waits before it: $(awk -v t="$(median 6)" \
  -v f="$files" 'BEGIN {printf "%.1f", t - 1000 - 100 * (f - 1)}') ms"
echo "  processor time of the run:     $(median 7) ms"
echo "  peak RSS:                      $(median 5) KiB   (target < 8192)"
echo "  (starting and ending /bin/true takes $trivial ms here)"
