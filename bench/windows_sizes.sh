#!/bin/bash
# Figures of the Windows builds: the sizes of both executables and of their stubs (the file
# without the pack's resources), and under Wine the medians of start -> window shown and
# start -> first tick (the first file written, which follows the tick by a few milliseconds).
# usage: bench/windows_sizes.sh [runs]     (after building the win32 and win64 presets)
set -euo pipefail

runs=${1:-7}
source_tree=$(cd "$(dirname "$0")/.." && pwd)
win32=$source_tree/build/win32
win64=$source_tree/build/win64
reader=$win64/tests/exe/pe_reader-build/pe_reader
helper_exe=$win64/tests/e2e/windows/wine_helper.exe
for file in "$win32/QuorvelFrostlark.exe" "$win64/QuorvelFrostlark.exe" "$reader" \
  "$helper_exe"; do
  [[ -e $file ]] || { echo "missing $file: build the win32 and win64 presets first" >&2; exit 1; }
done

# The pack's resources: the manifest, the sounds and the skins.
payload_bytes() {
  "$reader" resources "$1" | awk '$1 == "TXT" || $1 == "MP3" || $1 == "ZIP" { sum += $4 } END { print sum }'
}

report_sizes() {
  local name=$1 exe=$2 strip=$3 size payload stripped
  size=$(stat -c %s "$exe")
  payload=$(payload_bytes "$exe")
  "$strip" -o "$work/stripped.exe" "$exe"
  stripped=$(stat -c %s "$work/stripped.exe")
  printf '%-6s  file %9d  payload %9d  stub %8d (%d KB)  stub stripped %8d (%d KB)\n' \
    "$name" "$size" "$payload" $((size - payload)) $(((size - payload) / 1024)) \
    $((stripped - payload)) $(((stripped - payload) / 1024))
}

window_reported() {
  (($(wc -l <"$work/shown") >= 2))
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

work=$(mktemp -d)
export WINEPREFIX=$work/prefix
export WINE_LOADER=${WINE_LOADER:-/usr/lib/wine/wine64}
export WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver64}
# shellcheck source=SCRIPTDIR/../tests/e2e/windows/wine_env.sh
source "$source_tree/tests/e2e/windows/wine_env.sh"
trap 'stop_wine; stop_display; rm -rf "$work"' EXIT
export HELPER=$helper_exe

echo "== sizes (bytes) =="
report_sizes win32 "$win32/QuorvelFrostlark.exe" i686-w64-mingw32-strip
report_sizes win64 "$win64/QuorvelFrostlark.exe" x86_64-w64-mingw32-strip

echo "== start-up of the win64 build under Wine, $runs runs (a prefix of its own) =="
"$source_tree/tests/e2e/windows/wine_prefix.sh" create /usr/share/wine/fonts >/dev/null 2>&1
start_display 1024x768
"$WINESERVER" -p  # a running Wine session, as when the user starts a program
installer=$win64/QuorvelFrostlark.exe
first_line=$(tr -d '\r' <"$source_tree/payload/contents" | head -n1)
first_file=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Quorvel/skins/$first_line
helper now >/dev/null  # the first Wine process of the session starts its services
for ((run = 1; run <= runs; run++)); do
  rm -rf "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Quorvel"
  rm -f "$work/shown"
  helper ready await-visible now >"$work/shown" &
  helper_pid=$!
  await "the helper" grep -q ready "$work/shown"
  started=$(date +%s.%N)
  "$WINE_LOADER" "$installer" &
  installer_pid=$!
  await "the window" window_reported
  await "the first file" test -e "$first_file"
  shown=$(tail -n1 "$work/shown")
  ticked=$(stat -c %.9Y "$first_file")
  awk -v s="$started" -v w="$shown" -v t="$ticked" \
    'BEGIN { printf "%.0f %.0f\n", (w - s) * 1000, (t - s) * 1000 }' >>"$work/times"
  helper close
  wait "$installer_pid" "$helper_pid"
done
echo "start -> window shown: median $(cut -d' ' -f1 "$work/times" | median) ms" \
  "(runs: $(cut -d' ' -f1 "$work/times" | xargs))"
echo "start -> first tick:   median $(cut -d' ' -f2 "$work/times" | median) ms" \
  "(runs: $(cut -d' ' -f2 "$work/times" | xargs))"
