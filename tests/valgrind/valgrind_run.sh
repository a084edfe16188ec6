#!/usr/bin/env bash
# One run of the Linux installer under valgrind's memcheck on a private Xvfb, in a fresh data
# folder: it must show the finished display, close through its close glyph and end with exit
# code 0, with no memory error and no definite leak that the suppressions do not explain.
# usage: valgrind_run.sh INSTALLER SUPPRESSIONS WORK DISPLAY_NUMBER
set -euo pipefail
readonly installer=$1 suppressions=$2 work=$3 first_display=$4
readonly title="Quorvel Frostlark"
readonly disc="233,211,23"   # the window's disc colour
readonly bar_left=(67 182)   # a client point of the bar, disc-coloured once the bar is hidden
readonly glyph=(181 47)      # the close glyph's centre, in client coordinates
readonly wait_seconds=300    # memcheck runs the program many times slower

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true' EXIT

# wait_for WHAT COMMAND...: runs the command every half second until it succeeds.
wait_for() {
  local what=$1 deadline=$((SECONDS + wait_seconds))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    sleep 0.5
  done
}

rm -rf "$work"
mkdir -p "$work/home" "$work/data"
export HOME=$work/home XDG_DATA_HOME=$work/data
unset XDG_CONFIG_HOME XDG_CACHE_HOME

# Xvfb on the first free display from the given number on; it writes the number when ready.
display_ready() { [[ -s $work/display ]] || ! kill -0 "${pids[0]}" 2>/dev/null; }
for ((number = first_display; number < first_display + 50; number++)); do
  [[ -e /tmp/.X$number-lock ]] && continue
  : >"$work/display"
  Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp -noreset -displayfd 3 3>"$work/display" \
    2>"$work/xvfb.log" &
  pids=($!)
  wait_for "Xvfb" display_ready
  [[ -s $work/display ]] && break
done
[[ -s $work/display ]] || fail "no free display from :$first_display on"
export DISPLAY=:$number

valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=99 \
  --num-callers=40 --gen-suppressions=all --suppressions="$suppressions" \
  --log-file="$work/valgrind.log" "$installer" >"$work/installer.log" 2>&1 &
installer_pid=$!
pids+=("$installer_pid")

installer_window() { window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1); }
wait_for "the installer window" installer_window

client_pixel() {
  local X Y
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^[XY]=')"
  import -window root -crop "1x1+$((X + $1))+$((Y + $2))" "$work/pixel.png"
  convert "$work/pixel.png" -depth 8 txt:- |
    sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1,\2,\3/p'
}
finished_shown() { [[ $(client_pixel "${bar_left[@]}") == "$disc" ]]; }
wait_for "the finished display" finished_shown

eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^[XY]=')"
xdotool mousemove $((X + glyph[0])) $((Y + glyph[1])) click 1
exit_code=0
wait "$installer_pid" || exit_code=$?

grep -E 'ERROR SUMMARY|definitely lost|indirectly lost|possibly lost' "$work/valgrind.log" || true
if ((exit_code != 0)); then
  cat "$work/valgrind.log" >&2
  fail "exit code $exit_code (99: memcheck found errors; the log is $work/valgrind.log)"
fi
grep -q 'ERROR SUMMARY: 0 errors' "$work/valgrind.log" || fail "memcheck reported errors"
