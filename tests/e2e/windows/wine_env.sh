# shellcheck shell=bash
# Shared by the Wine test scripts (sourced): a private X display, ending the prefix's processes,
# the helper under Wine, and waiting. Expects WINE_LOADER, WINESERVER and WINEPREFIX in the
# environment, and work, a folder of the sourcing script, to be set before start_display.

export WINEDEBUG=${WINEDEBUG--all}
export WINEARCH=win64
# No installer dialogs for Mono or Gecko: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

readonly patience_tenths=1200  # every wait gives up after 120 s

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# await <what> <command...>: runs the command every 0.1 s until it succeeds.
await() {
  local what=$1 i
  shift
  for ((i = 0; i < patience_tenths; i++)); do
    if "$@"; then
      return 0
    fi
    sleep 0.1
  done
  fail "gave up waiting for $what"
}

# start_display [width x height]: a private Xvfb; its number is chosen by the server itself.
start_display() {
  local size=${1:-1024x768} number_file=${work:?}/display
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -br 3>"$number_file" 2>/dev/null &
  xvfb_pid=$!
  await "Xvfb to start" test -s "$number_file"
  DISPLAY=:$(head -n1 "$number_file")
  export DISPLAY
}

stop_display() {
  if [[ -n ${xvfb_pid:-} ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}

# Ends every Wine process of the prefix, so that the next test starts with its own display.
stop_wine() {
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
}

helper() {
  "$WINE_LOADER" "$HELPER" "$@"
}
