#!/usr/bin/env bash
# The installer's time per written file beyond its pause of 100 ms, end to end: the Linux program
# on a private Xvfb and the 64-bit Windows program under Wine (a prefix of its own, made once in
# the work folder). bench/paint_probe.cpp measures each span from a file put in place to the next
# file's start; it holds the pump, the pause, the bar's and the counter's step and their paint.
# Prints the median span less the pause, over every file of every run, and that for a run, with
# how much the system's own pause of 100 ms overshoots here (bench/pause_overshoot.cpp).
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

# report NAME FILE: the median of the spans in the file, and that for a run of the pack.
report() {
  sort -n "$2" | awk -v name="$1" -v files="$files" -v runs="$runs" '{v[NR] = $1} END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s: %.2f ms per written file beyond the pause (median of %d spans, %d runs); %.0f ms a run of %d files\n",
      name, m, NR, runs, m * files, files}'
}

# measure NAME SKINS SOUNDS PROGRAM [LOADER...]: the spans of RUNS runs of each tree's program
# (its path in the tree), each run with empty folders.
measure() {
  local name=$1 skins=$2 sounds=$3 program=$4 run tree
  shift 4
  for ((run = 1; run <= runs; run++)); do
    for tree in "${trees[@]}"; do
      rm -rf "$skins" "$sounds"
      mkdir -p "$skins" "$sounds"
      "$work/paint_probe" "$files" "$skins" "$sounds" "$@" "$tree/$program" \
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
    build/linux/quorvel-frostlark
  echo "  (nanosleep's own overshoot of 100 ms here: $("$work/pause_overshoot") ms)"
fi

if [[ $which != linux ]]; then
  build win64
  export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
  cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/marlett.ttf \
    "$WINEPREFIX/drive_c/windows/Fonts/"
  appdata=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming
  measure "Wine (win64)" "$appdata/Quorvel/skins" "$appdata/Quorvel/sounds" \
    build/win64/QuorvelFrostlark.exe /usr/lib/wine/wine64
  echo "  (Sleep's own overshoot of 100 ms here: $(/usr/lib/wine/wine64 \
    "$work/pause_overshoot.exe" | tr -d '\r') ms)"
fi
