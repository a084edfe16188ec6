#!/usr/bin/env bash
# One run of the Linux installer under valgrind's memcheck on a private Xvfb, in a fresh data
# folder: it must show the finished display, close through its close glyph and end with exit
# code 0, with no memory error and no definite leak that the suppressions do not explain.
# usage: valgrind_run.sh INSTALLER SUPPRESSIONS WORK
set -euo pipefail
readonly INSTALLER=$1 suppressions=$2
# shellcheck disable=SC2034 # read by display.sh, below lib.sh
WAIT_SECONDS=300 # memcheck runs the program many times slower
# shellcheck source=SCRIPTDIR/../e2e/linux/lib.sh
source "$(dirname "$0")/../e2e/linux/lib.sh"

prepare_work "$3"
open_display
LAUNCHER=(valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite
  --error-exitcode=99 --num-callers=40 --gen-suppressions=all --suppressions="$suppressions"
  --log-file="$WORK/valgrind.log")
start_installer
wait_for_window
wait_for "the finished display" finished_shown
click_glyph
wait_for_exit

grep -E 'ERROR SUMMARY|definitely lost|indirectly lost|possibly lost' "$WORK/valgrind.log" || true
if ((EXIT_CODE != 0)); then
  cat "$WORK/valgrind.log" >&2
  fail "exit code $EXIT_CODE (99: memcheck found errors; the log is $WORK/valgrind.log)"
fi
grep -q 'ERROR SUMMARY: 0 errors' "$WORK/valgrind.log" || fail "memcheck reported errors"
