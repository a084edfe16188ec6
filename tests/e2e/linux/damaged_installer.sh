#!/usr/bin/env bash
# End-to-end test of a damaged Linux installer on a private Xvfb: a copy of the installer with one
# byte changed where it holds the last sound, or the table of the pack's checksums, shows the
# damage in its error box and writes nothing. The kinds of damage:
#   bytes           a byte of the sound's bytes
#   record_size     the top byte of the size in the sound's record of the embedded table
#   record_address  a byte of the record's address, 16 MB times the byte's change away
#   record_name     the last letter of the name that the record points to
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

# The sections of the installer's file: name, type, address, file offset and size (hexadecimal).
sections() { readelf -SW "$INSTALLER" | sed -n 's/^ *\[ *[0-9]*\] //p'; }

# file_offset <address>: where the file holds the byte that the program sees at that address.
file_offset() {
  local name type address offset size _
  while read -r name type address offset size _; do
    if [[ $type != NOBITS ]] && ((0x$address != 0 && 0x$address <= $1 && $1 < 0x$address + 0x$size)); then
      echo $(($1 - 0x$address + 0x$offset))
      return
    fi
  done < <(sections)
  fail "no section of the installer holds the address $1"
}

# The program is position-independent: each pointer of the table is set at start-up by a
# relocation in .rela.dyn (24-byte records: place, kind, addend), whose addend is the pointer's
# value less the load address. The dynamic linker reads the addend, not the table's own copy.
# addend_offset <address of a pointer>: where the file holds the addend that sets it.
addend_offset() {
  local rela index
  rela=$(sections | awk '$1 == ".rela.dyn" { print $4 }')
  index=$(readelf -rW "$INSTALLER" | awk -v place="$(printf '%016x' "$1")" '
    /^Relocation section/ { inside = index($0, "'"'"'.rela.dyn'"'"'") > 0; next }
    inside && $1 ~ /^[0-9a-f]+$/ { if ($1 == place) { print n; exit } n++ }')
  [[ -n $index ]] || fail "no relocation sets the pointer at $1"
  echo $((0x$rela + 24 * index + 16))
}

# The little-endian number of 8 bytes at a file offset.
number_at() { od -An -t u8 -j "$1" -N 8 "$INSTALLER" | tr -d ' '; }

# The C string at a file offset.
text_at() { tail -c +$(($1 + 1)) "$INSTALLER" | head -c 256 | tr '\0' '\n' | head -n1; }

symbol_address() { echo "0x$(nm "$INSTALLER" | awk -v name="$1" '$3 == name { print $1 }')"; }

# Sets RECORD to the address of the sound's record in kEmbeddedPack: four fields of 8 bytes
# (type, name, data, size), as pack/format.h declares them; the record's name is in upper case.
find_sound_record() {
  local table count i name=${SOUND%.mp3}
  table=$(symbol_address kEmbeddedPack)
  count=$(number_at "$(file_offset "$(symbol_address kEmbeddedPackCount)")")
  for ((i = 0; i < count; i++)); do
    RECORD=$((table + 32 * i))
    [[ $(text_at "$(name_offset)") == "${name^^}" ]] && return
  done
  fail "no record of the embedded table names ${name^^}"
}

# Where the file holds the name that the record points to.
name_offset() { file_offset "$(number_at "$(addend_offset $((RECORD + 8)))")"; }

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
    record_size) "$change_byte" "$INSTALLER" $(($(file_offset $((RECORD + 24))) + 7)) 0xFF ;;
    record_address) "$change_byte" "$INSTALLER" $(($(addend_offset $((RECORD + 16))) + 3)) 0xFF ;;
    record_name) "$change_byte" "$INSTALLER" $(($(name_offset) + ${#SOUND} - 5)) 0x01 ;;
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
