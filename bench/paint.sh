#!/usr/bin/env bash
# The installer's time per written file beyond its pause of 100 ms, end to end: the Linux program
# on a private Xvfb and the 64-bit Windows program under Wine (a prefix of its own, made once in
# the work folder). bench/paint_probe.cpp measures each span from a file put in place to the next
# file's start; it holds the pump, the pause, the bar's and the counter's step and their paint.
# Prints the median span less the pause, over every file of every run, and that for a run, with
# how much the system's own pause of 100 ms overshoots here (bench/pause_overshoot.cpp).
# usage: bench/paint.sh [RUNS] [linux|wine|both]   (default 5 both; builds the presets first)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
which=${2:-both}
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

# report NAME FILE: the median of the spans in the file, and that for a run of the pack.
report() {
  sort -n "$2" | awk -v name="$1" -v files="$files" -v runs="$runs" '{v[NR] = $1} END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s: %.2f ms per written file beyond the pause (median of %d spans, %d runs); %.0f ms a run of %d files\n",
      name, m, NR, runs, m * files, files}'
}

# measure NAME SKINS SOUNDS COMMAND...: the spans of RUNS runs, each with empty folders.
measure() {
  local name=$1 skins=$2 sounds=$3
  shift 3
  : >"$work/$name.spans"
  for ((run = 1; run <= runs; run++)); do
    rm -rf "$skins" "$sounds"
    mkdir -p "$skins" "$sounds"
    "$work/paint_probe" "$files" "$skins" "$sounds" "$@" >>"$work/$name.spans"
  done
  report "$name" "$work/$name.spans"
}

if [[ $which != wine ]]; then
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target installer >/dev/null
  export HOME=$work/home XDG_DATA_HOME=$work/data
  mkdir -p "$HOME"
  measure "Linux (Xvfb)" "$XDG_DATA_HOME/Quorvel/skins" "$XDG_DATA_HOME/Quorvel/sounds" \
    build/linux/quorvel-frostlark
  echo "  (of which nanosleep's own overshoot of 100 ms here: $("$work/pause_overshoot") ms)"
fi

if [[ $which != linux ]]; then
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 --target installer >/dev/null
  export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
  cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/marlett.ttf \
    "$WINEPREFIX/drive_c/windows/Fonts/"
  appdata=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming
  measure "Wine (win64)" "$appdata/Quorvel/skins" "$appdata/Quorvel/sounds" \
    /usr/lib/wine/wine64 build/win64/QuorvelFrostlark.exe
  echo "  (of which Sleep's own overshoot of 100 ms here: $(/usr/lib/wine/wine64 \
    "$work/pause_overshoot.exe" | tr -d '\r') ms)"
fi
