#!/usr/bin/env bash
# The installer's time per written file beyond its pause of 100 ms, end to end: the Linux program
# on a private Xvfb and the 64-bit Windows program under Wine (a prefix of its own, made once in
# the work folder). bench/paint_probe.cpp measures each span from a file put in place to the next
# file's start; it holds the sync of the file's folder, the pump, the pause, the bar's and the
# counter's step and their paint. Prints the median span less the pause, over every file of every
# run, and that for a run; then the medians of what the scheduler counted in a span: the
# installer's time on a processor and its wait for one, and the time on a processor of the
# servers that draw for it (Xvfb; under Wine, Xvfb and the wineserver). What the span holds beyond
# those is time asleep: the pause's overshoot (bench/pause_overshoot.cpp measures the system's
# own) and the waits for the disk.
# Given other source trees (another commit's checkout, say), it builds and measures each of them
# too, their runs taking turns with this tree's, so that all see the machine's same load.
# usage: bench/paint.sh [RUNS] [linux|wine|both] [TREE...]   (default 5 both; builds the presets)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
which=${2:-both}
trees=("$PWD" "${@:3}")
files=$(grep -c . payload/contents)
work=$(mktemp -d)
xvfb_pid=""
# Wine's processes go before the display that they draw on.
stop() {
  [[ -n ${WINEPREFIX:-} ]] && /usr/lib/wine/wineserver -k 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT

g++ -O2 -std=c++20 -o "$work/paint_probe" bench/paint_probe.cpp
g++ -O2 -std=c++20 -o "$work/pause_overshoot" bench/pause_overshoot.cpp
x86_64-w64-mingw32-g++ -O2 -std=c++20 -static -o "$work/pause_overshoot.exe" bench/pause_overshoot.cpp

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
until [[ -s $work/display ]]; do sleep 0.1; done
DISPLAY=:$(head -1 "$work/display")
export DISPLAY

# build PRESET: the installer of every tree.
build() {
  local tree
  for tree in "${trees[@]}"; do
    (cd "$tree" && cmake --preset "$1" >/dev/null && cmake --build --preset "$1" --target installer >/dev/null)
  done
}

# median FILE COLUMN: the median of the column's values in the file.
median() {
  cut -d' ' -f"$2" "$1" | sort -n | awk '{v[NR] = $1} END {
    printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# report NAME FILE: the medians of the spans in the file, and that for a run of the pack.
report() {
  local span
  span=$(median "$2" 1)
  printf "%s: %s ms per written file beyond the pause (median of %d spans, %d runs); %.0f ms a run of %d files\n" \
    "$1" "$span" "$(wc -l <"$2")" "$runs" "$(echo "$span * $files" | bc)" "$files"
  printf "  per file: installer on a processor %s ms, waiting for one %s ms; servers on a processor %s ms\n" \
    "$(median "$2" 2)" "$(median "$2" 3)" "$(median "$2" 4)"
}

# measure NAME SKINS SOUNDS SERVERS PROGRAM [LOADER...]: the spans of RUNS runs of each tree's
# program (its path in the tree), each run with empty folders; SERVERS as paint_probe takes them.
measure() {
  local name=$1 skins=$2 sounds=$3 servers=$4 program=$5 run turn tree
  shift 5
  # Each run starts with the next tree: here the first program after another's end spends longer
  # on every file (one tree given twice measured 3.9 ms first in each turn and 2.2 ms last).
  for ((run = 0; run < runs; run++)); do
    for ((turn = 0; turn < ${#trees[@]}; turn++)); do
      tree=${trees[(run + turn) % ${#trees[@]}]}
      rm -rf "$skins" "$sounds"
      mkdir -p "$skins" "$sounds"
      "$work/paint_probe" "$files" "$skins" "$sounds" "$servers" "$@" "$tree/$program" \
        >>"$work/spans-$name-${tree//\//_}"
    done
  done
  for tree in "${trees[@]}"; do
    report "$name, $tree" "$work/spans-$name-${tree//\//_}"
  done
}

if [[ $which != wine ]]; then
  build linux
  export HOME=$work/home XDG_DATA_HOME=$work/data
  mkdir -p "$HOME"
  measure "Linux (Xvfb)" "$XDG_DATA_HOME/Quorvel/skins" "$XDG_DATA_HOME/Quorvel/sounds" \
    "$xvfb_pid" build/linux/quorvel-frostlark
  echo "  (nanosleep's own overshoot of 100 ms here: $("$work/pause_overshoot") ms)"
fi

if [[ $which != linux ]]; then
  build win64
  export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
  # A server of our own in the foreground, kept for every run, so that its id is known.
  /usr/lib/wine/wineserver -f -p &
  wineserver_pid=$!
  cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/marlett.ttf \
    "$WINEPREFIX/drive_c/windows/Fonts/"
  appdata=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming
  measure "Wine (win64)" "$appdata/Quorvel/skins" "$appdata/Quorvel/sounds" "$xvfb_pid,$wineserver_pid" \
    build/win64/QuorvelFrostlark.exe /usr/lib/wine/wine64
  echo "  (Sleep's own overshoot of 100 ms here: $(/usr/lib/wine/wine64 \
    "$work/pause_overshoot.exe" | tr -d '\r') ms)"
fi
