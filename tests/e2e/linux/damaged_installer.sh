#!/usr/bin/env bash
# End-to-end test of a damaged Linux installer on a private Xvfb: a copy of the installer with one
# byte of a sound's bytes flipped shows the damage in its error box and writes nothing.
#   damaged_installer.sh INSTALLER PACK WORK
# shellcheck source=lib.sh
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

readonly BUILT_INSTALLER=$1 PACK=$2 # PACK is read by lib.sh
prepare_work "$3"
open_display

SOUND=$(cd "$PACK/sounds" && find . -name '*.mp3' | LC_ALL=C sort | tail -1 | cut -c3-)
readonly SOUND
INSTALLER=$WORK/installer
cp "$BUILT_INSTALLER" "$INSTALLER"
"$(dirname "$0")/../flip_byte.sh" "$INSTALLER" "$PACK/sounds/$SOUND" ||
  fail "no byte of $SOUND to flip"
mkdir -p "$SKINS" "$SOUNDS"
echo "<html>skins</html>" >"$SKINS/skinlist.html"
echo "<html>sounds</html>" >"$SOUNDS/sounds.html"
echo "the user's good copy" >"$SOUNDS/$SOUND"

no_error_box() { (($(error_box_count) == 0)); }
readonly EXPECTED="The installer is damaged (${SOUND%.mp3}). Please obtain a new copy."
copied_text_names_the_damage() {
  [[ $(timeout 5 xclip -o -selection clipboard 2>/dev/null) == *$'\r\n'"$EXPECTED"$'\r\n'* ]]
}

start_installer
wait_for_window
wait_for_error_box
wait_for "the error box to have the focus" has_focus "$BOX"
xdotool key ctrl+c
wait_for "the copied text" copied_text_names_the_damage ||
  fail "copied: $(timeout 5 xclip -o -selection clipboard | od -c | head)"
[[ $(written_files) == "sounds/$SOUND" ]] || fail "written: $(written_files)"
[[ $(cat "$SOUNDS/$SOUND") == "the user's good copy" ]] || fail "$SOUND was overwritten"
[[ -e $SKINS/skinlist.html && -e $SOUNDS/sounds.html ]] || fail "list files deleted"
xdotool key Return
wait_for "the error box to close" no_error_box
click_glyph
wait_for_exit
((EXIT_CODE == 0)) || fail "exit code $EXIT_CODE, not 0"
echo "PASS: damaged installer"
