#!/usr/bin/env bash
# End-to-end test of a damaged Linux installer on a private Xvfb: a copy of the installer with one
# byte changed where it holds the last sound, or the table of the pack's checksums, shows the
# damage in its error box and writes nothing. The kinds of damage:
#   bytes           a byte of the sound's bytes
#   record_size     the top byte of the size in the sound's record of the pack's index
#   record_address  a byte of the record's offset, 16 MB times the byte's change away
#   record_name     the last letter of the record's name
#   checksums       a byte of the table of checksums, whose file the pack tool wrote at
#                   $CHECKSUM_TABLE; the message names the table
#   damaged_installer.sh INSTALLER PACK WORK KIND
# shellcheck source=lib.sh
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

readonly BUILT_INSTALLER=$1 PACK=$2 KIND=$4 # PACK is read by lib.sh
prepare_work "$3"
open_display

SOUND=$(cd "$PACK/sounds" && find . -name '*.mp3' | LC_ALL=C sort | tail -1 | cut -c3-)
readonly SOUND
INSTALLER=$WORK/installer
cp "$BUILT_INSTALLER" "$INSTALLER"

# The little-endian number of 1 to 8 bytes at a file offset.
number_at() { od -An -t "u$2" -j "$1" -N "$2" "$INSTALLER" | tr -d ' '; }

# Sets RECORD to the file offset of the sound's record in the index of the pack appended to the
# installer (pack/format.h): the trailer, the file's last 32 bytes, gives the pack's offset, the
# index's offset from there and its size; each record holds the lengths of its type and name (4
# bytes each), the offset and the size of its bytes (8 each), then its type and its name.
find_sound_record() {
  local size trailer pack index end type_length name_length name=${SOUND%.mp3}
  size=$(stat -c %s "$INSTALLER")
  trailer=$((size - 32))
  [[ $(tail -c 32 "$INSTALLER" | head -c 8) == FRLKPACK ]] || fail "the installer has no pack"
  pack=$(number_at $((trailer + 8)) 8)
  index=$((pack + $(number_at $((trailer + 16)) 8)))
  end=$((index + $(number_at $((trailer + 24)) 8)))
  for ((RECORD = index; RECORD < end; RECORD += 24 + type_length + name_length)); do
    type_length=$(number_at "$RECORD" 4)
    name_length=$(number_at $((RECORD + 4)) 4)
    if [[ $(text_at $((RECORD + 24)) "$type_length") == MP3 &&
      $(text_at $((RECORD + 24 + type_length)) "$name_length") == "${name^^}" ]]; then
      NAME_AT=$((RECORD + 24 + type_length))
      return
    fi
  done
  fail "no record of the pack's index names ${name^^}"
}

# The text of that length at a file offset.
text_at() { tail -c +$(($1 + 1)) "$INSTALLER" | head -c "$2"; }

damage() {
  local change_byte
  change_byte=$(dirname "$0")/../change_byte.sh
  case $KIND in
    bytes)
      "$(dirname "$0")/../flip_byte.sh" "$INSTALLER" "$PACK/sounds/$SOUND" ||
        fail "no byte of $SOUND to flip"
      return
      ;;
    checksums)
      "$(dirname "$0")/../flip_byte.sh" "$INSTALLER" "$CHECKSUM_TABLE" ||
        fail "no byte of the table of checksums to flip"
      return
      ;;
  esac
  find_sound_record
  case $KIND in
    record_size) "$change_byte" "$INSTALLER" $((RECORD + 16 + 7)) 0xFF ;;
    record_address) "$change_byte" "$INSTALLER" $((RECORD + 8 + 3)) 0xFF ;;
    record_name) "$change_byte" "$INSTALLER" $((NAME_AT + ${#SOUND} - 5)) 0x01 ;;
    *) fail "no damage of the kind $KIND" ;;
  esac
}
damage
mkdir -p "$SKINS" "$SOUNDS"
echo "<html>skins</html>" >"$SKINS/skinlist.html"
echo "<html>sounds</html>" >"$SOUNDS/sounds.html"
echo "the user's good copy" >"$SOUNDS/$SOUND"

no_error_box() { (($(error_box_count) == 0)); }
DAMAGED=${SOUND%.mp3}
[[ $KIND != checksums ]] || DAMAGED=CHECKSUMS
readonly DAMAGED EXPECTED="The installer is damaged ($DAMAGED). Please obtain a new copy."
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
echo "PASS: damaged installer ($KIND)"
