#!/usr/bin/env bash
# The installer's start under Wine side by side with a silent install of the same pack by NSIS
# (Debian's nsis) of the same word size: both write the pack's files into the user's
# application-data folder of one prefix on one Xvfb, with one wineserver kept running. Reports the
# medians of process start to window mapped and to the last file complete; for ours also that
# time less the 2.6 s that it waits by design before its last file (the first tick's 1000 ms and
# 100 ms after each file but the last), the cost that is set against NSIS's whole time; and, for
# scale, the start and end of a program that does nothing. The shipped win32 build is set against
# NSIS's 32-bit stub; where the kernel runs no 32-bit code, both run under qemu, which then costs
# more than either, so win64 against NSIS's amd64 stub shows what the programs cost themselves.
# usage: bench/wine_startup.sh [RUNS] [win32|win64] [INSTALLER...]   (default 7 runs of the win32
#        preset's installer, which it builds; several installers, say of two commits, are started
#        in turn in each round; where makensis is missing, installs Debian's nsis, for this
#        benchmark only)
set -euo pipefail
cd "$(dirname "$0")/.."
source_tree=$PWD
runs=${1:-7}
build=${2:-win32}
case $build in
  win32) nsis_target=x86-unicode compiler=i686-w64-mingw32-gcc ;;
  win64) nsis_target=amd64-unicode compiler=x86_64-w64-mingw32-gcc ;;
  *) echo "usage: $0 [RUNS] [win32|win64] [INSTALLER...]" >&2 && exit 2 ;;
esac

if ! command -v makensis >/dev/null; then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends nsis
fi
installers=("${@:3}")
if [[ ${#installers[@]} -eq 0 ]]; then
  cmake --preset "$build" >/dev/null
  cmake --build --preset "$build" --target installer >/dev/null
  installers=("$source_tree/build/$build/QuorvelFrostlark.exe")
fi

WORK=$(mktemp -d)
export WINE_LOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
export WINE_I386_LOADER=/usr/lib/wine/wine WINEPREFIX=$WORK/prefix
# shellcheck source=SCRIPTDIR/../tests/e2e/windows/wine_env.sh
source tests/e2e/windows/wine_env.sh
trap 'stop_wine; stop_display; rm -rf "$WORK"' EXIT

# The same files into the same folders, stored as ours are (MP3 and ZIP gain nothing from
# compression), and the list files deleted as ours deletes them; no window, no uninstaller.
cat >"$WORK/pack.nsi" <<NSI
Unicode true
Target $nsis_target
SilentInstall silent
RequestExecutionLevel user
SetCompress off
OutFile "$WORK/nsis-installer.exe"
Section
  SetOutPath "\$APPDATA\\Quorvel\\skins"
  File "$source_tree/payload/skins/*.zip"
  SetOutPath "\$APPDATA\\Quorvel\\sounds"
  File "$source_tree/payload/sounds/*.mp3"
  Delete "\$APPDATA\\Quorvel\\skins\\skinlist.html"
  Delete "\$APPDATA\\Quorvel\\sounds\\sounds.html"
SectionEnd
NSI
makensis -V1 "$WORK/pack.nsi"
g++ -O2 -std=c++20 -o "$WORK/startup_probe" bench/startup_probe.cpp -lX11
echo 'int main(void) { return 0; }' >"$WORK/empty.c"
"$compiler" -O2 -mwindows -o "$WORK/empty.exe" "$WORK/empty.c"
files=$(find payload/skins payload/sounds -type f \( -name '*.zip' -o -name '*.mp3' \) | wc -l)

bash tests/e2e/windows/wine_prefix.sh /usr/share/wine/fonts >"$WORK/prefix.log"
start_display
"$WINESERVER" -p
data=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Quorvel

# one_start NAME EXE: one start of the program on an empty data folder, its figures appended to
# $WORK/NAME; the program is ended once its last file is complete.
one_start() {
  rm -rf "$data"
  mkdir -p "$data/skins" "$data/sounds"
  "$WORK/startup_probe" --files "$files" "$data/skins" "$data/sounds" "$WINE_LOADER" "$2" \
    >>"$WORK/$1"
  "$WINE_LOADER" taskkill /f /im "$(basename "$2")" >/dev/null 2>&1 || true
}

# A first start of each warms Wine's own files and the prefix's registry, as a user's prefix is.
for installer in "${installers[@]}" "$WORK/nsis-installer.exe"; do
  one_start warm-up "$installer"
done
"$WINE_LOADER" "$WORK/empty.exe"
for ((run = 1; run <= runs; run++)); do
  for index in "${!installers[@]}"; do
    one_start "ours-$index" "${installers[index]}"
  done
  one_start nsis "$WORK/nsis-installer.exe"
  before=$EPOCHREALTIME
  "$WINE_LOADER" "$WORK/empty.exe"
  awk -v a="$before" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.1f\n", (b - a) * 1000}' >>"$WORK/empty"
done

# median FILE COLUMN: the median of one column of a program's results.
median() { awk -v c="$2" '{print $c}' "$WORK/$1" | sort -n | awk '{v[NR] = $1} END {
  print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

waits=$((1000 + 100 * (files - 1)))
echo "Under Wine ($("$WINE_LOADER" --version)), $build, $runs starts each, $files files, medians:"
for index in "${!installers[@]}"; do
  echo "  ours (${installers[index]}):"
  echo "    start to window mapped:      $(median "ours-$index" 1) ms"
  echo "    start to last file complete: $(median "ours-$index" 6) ms"
  echo "    beyond its $waits ms of waits: $(awk -v t="$(median "ours-$index" 6)" -v w="$waits" \
    'BEGIN {printf "%.1f", t - w}') ms   (target: at most NSIS's whole time)"
done
echo "  NSIS $(makensis -VERSION) $nsis_target, silent, stored:"
echo "    start to last file complete: $(median nsis 6) ms"
echo "  (starting and ending a $build program that does nothing takes $(median empty 1) ms here)"
