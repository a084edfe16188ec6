# shellcheck shell=bash disable=SC2046,SC2086
# The helpers of the Wine cases, sourced by wine_case.sh and wine_dpi_case.sh over wine_env.sh
# and the display work that both platforms share: the case's folder and prefix, the pack's lines
# and files, the installer under Wine and its window's state, the two displays, drags, and what
# a fault leaves on disk and on the screen. Boxes are single words split on purpose.
# shellcheck source=SCRIPTDIR/wine_env.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh"

# begin_case <name>: the case's folder in WORK_DIR, made anew, and its own prefix; the ending
# below undoes both. Sets roaming and quorvel, the data folder and the installer's folder in it.
begin_case() {
  fresh_work_folder "$WORK_DIR/$1"
  skip_without_32_bit_wine
  use_own_prefix "$WORK"
  trap teardown EXIT
  user=$(id -un)
  roaming=$WINEPREFIX/drive_c/users/$user/AppData/Roaming
  quorvel=$roaming/Quorvel
  # The application-data folder as the system names it, and as Wine's traces quote it.
  win_base="C:\\users\\$user\\AppData\\Roaming"
}

# The command that undoes what a case sets up beyond the prefix and the display (a mount, a
# protected file), run once no Wine process holds it.
undo_fault=()

teardown() {
  local status=$?
  stop_wine
  stop_display
  if ((${#undo_fault[@]} > 0)); then
    "${undo_fault[@]}"
  fi
  if ((status != 0)); then
    keep_failed_attempt
    echo "screenshots, logs and the prefix's changes kept in $WORK" >&2
  else
    drop_own_prefix "$WORK"
  fi
}

# --- The pack's lines and files ---

manifest_lines() {
  tr -d '\r' <"$MANIFEST"
}

folder_of() {
  case $1 in
    *.zip) echo skins ;;
    *.mp3) echo sounds ;;
  esac
}

windows_path_of() {
  printf '%s\\Quorvel\\%s\\%s\n' "$win_base" "$(folder_of "$1")" "$1"
}

# A Unix path as Wine's drive Z: shows it.
z_drive_path() {
  printf 'Z:%s\n' "${1//\//\\}"
}

prepare_tree() {
  mkdir -p "$quorvel/skins" "$quorvel/sounds"
  create_list_files
}

create_list_files() {
  echo "<html></html>" >"$quorvel/skins/skinlist.html"
  echo "<html></html>" >"$quorvel/sounds/sounds.html"
}

list_files_gone() {
  [[ ! -e $quorvel/skins/skinlist.html && ! -e $quorvel/sounds/sounds.html ]]
}

list_files_present() {
  [[ -e $quorvel/skins/skinlist.html && -e $quorvel/sounds/sounds.html ]]
}

# Every line's file equals the pack's, and the folders hold nothing else (list files aside).
expect_pack_written() {
  local line folder expected_count=0
  while read -r line; do
    folder=$(folder_of "$line")
    cmp -s "$quorvel/$folder/$line" "$PACK_DIR/$folder/$line" || fail "$folder/$line differs or is missing"
    expected_count=$((expected_count + 1))
  done < <(manifest_lines)
  local stored
  stored=$(find "$quorvel/skins" "$quorvel/sounds" -type f ! -name skinlist.html ! -name sounds.html | wc -l)
  ((stored == expected_count)) || fail "$stored files stored, expected $expected_count"
}

last_file_written() {
  local last
  last=$(manifest_lines | tail -n1)
  cmp -s "$quorvel/$(folder_of "$last")/$last" "$PACK_DIR/$(folder_of "$last")/$last"
}

no_file_written() {
  local stored
  stored=$(find "$quorvel" -type f 2>/dev/null | wc -l)
  ((stored == 0)) || fail "files were written: $(find "$quorvel" -type f)"
}

# --- The installer under Wine ---

# launch <program and arguments for the Wine loader>: in the background; the exit code goes to
# a file.
launch() {
  date +%s.%N >"$WORK/launched"
  ("$WINE_LOADER" "$@" >"$WORK/installer.out" 2>&1; echo $? >"$WORK/exit_code") &
}

# launch_in_show_state <show state> <installer>: started as a shortcut or the taskbar starts a
# program, through the helper, whose exit code is the installer's.
launch_in_show_state() {
  launch "$HELPER" run "$1" "$(z_drive_path "$2")"
}

launch_minimised() {
  local show_minimised=2
  launch_in_show_state $show_minimised "$1"
}

expect_exit_code() {
  wait_for "the installer to end" test -s "$WORK/exit_code"
  local code
  code=$(cat "$WORK/exit_code")
  [[ $code == "$1" ]] || fail "exit code $code, expected $1"
}

read_state() {
  helper state >"$WORK/state"
}

state_is() {
  read_state
  grep -qx "$1" "$WORK/state"
}

expect_state() {
  local fact
  read_state
  for fact in "$@"; do
    grep -qx "$fact" "$WORK/state" || fail "expected $fact in the window's state:"$'\n'"$(cat "$WORK/state")"
  done
}

# Sets WINDOW_X and WINDOW_Y, the window's place on the screen.
read_origin() {
  read_state
  read -r WINDOW_X WINDOW_Y _ < <(sed -n 's/^rect=//p' "$WORK/state")
}

await_window() {
  helper await-visible
  wait_for "the window to be active" state_is active=1
  read_origin
}

# --- The two displays ---

# expect_common_elements <dpi>: what both displays show at that resolution.
expect_common_elements() {
  local dpi=$1
  expect_round_window "$dpi"
  expect_logo "$dpi"
  expect_text_in "close glyph" $(scaled_values "$dpi" $GLYPH_BOX)
  expect_centred_text_in "product name" $(scaled_values "$dpi" $TITLE_BOX) "$dpi"
  expect_centred_text_in "subtitle" $(scaled_values "$dpi" $SUBTITLE_BOX) "$dpi"
}

# bar_hidden <dpi>: the bar's row below the per-user note shows the bare disc.
bar_hidden() {
  local x
  for x in 66 120 180 240 293; do
    [[ $(client_pixel "$(scaled "$x" "$1")" "$(scaled 189 "$1")") == "$DISC_COLOUR" ]] || return 1
  done
}

# expect_finished_display <dpi>: the finished display at that resolution. From 144 DPI on,
# Tahoma's finished message is wider than its scaled box, and its end, the "!", shows in the 10
# pixels at the layout's scale right of it. Wine's Tahoma is wider than the one the layout was
# made for: the per-user note overflows its box on both sides, so only its presence is checked.
expect_finished_display() {
  local dpi=$1 count min max
  expect_common_elements "$dpi"
  bar_hidden "$dpi" || fail "the progress bar is still shown"
  expect_no_text_in "hidden counter" $(scaled_values "$dpi" $COUNT_BOX)
  read -r count min max < <(dark_extent $(scaled_values "$dpi" $INFO_BOX))
  ((count > 0 && max - min < $(scaled 80 "$dpi"))) ||
    fail "status line is not the short \"Finished!\" ($min..$max)"
  expect_centred_text_in "status line" $(scaled_values "$dpi" $INFO_BOX) "$dpi"
  read -r count min max < <(dark_extent $(scaled_values "$dpi" $FINISHED_BOX))
  ((count > 0 && min <= $(scaled 67 "$dpi"))) ||
    fail "finished message missing or not left-aligned ($min..$max)"
  ((dpi < 144)) || expect_text_in "the finished message's end, right of its scaled box" \
    $(($(scaled 65 "$dpi") + $(scaled 229 "$dpi"))) "$(scaled 155 "$dpi")" "$(scaled 10 "$dpi")" \
    "$(scaled 13 "$dpi")"
  expect_text_in "per-user note" $(scaled_values "$dpi" $EVERY_USER_BOX)
}

# finished_on_screen <dpi>: a screenshot shows the finished display's hidden bar.
finished_on_screen() {
  screenshot "finished_$1"
  bar_hidden "$1"
}

# --- Dragging ---

# drag <button> <x> <y> <dx> <dy>: press at the client point, move by the distance in steps
# after a first step of one pixel (the move that starts a drag), release.
drag() {
  local button=$1 i
  xdotool mousemove $((WINDOW_X + $2)) $((WINDOW_Y + $3)) mousedown "$button"
  xdotool mousemove_relative 1 0
  sleep 0.3
  for ((i = 0; i < 10; i++)); do
    xdotool mousemove_relative -- $(($4 / 10)) $(($5 / 10))
    sleep 0.05
  done
  xdotool mouseup "$button"
  sleep 0.5
}

expect_moved_by() {
  local before_x=$WINDOW_X before_y=$WINDOW_Y
  read_origin
  ((WINDOW_X == before_x + $1 && WINDOW_Y == before_y + $2)) ||
    fail "$3: window at $WINDOW_X,$WINDOW_Y, expected $((before_x + $1)),$((before_y + $2))"
}

# --- What a fault leaves on disk and on the screen ---

third_line() {
  manifest_lines | sed -n 3p
}

third_file() {
  echo "$quorvel/$(folder_of "$(third_line)")/$(third_line)"
}

# The installer's folder as it is before the run, kept to be compared with the folder afterwards.
keep_tree_before_run() {
  rm -rf "$WORK/before"
  cp -a "$quorvel" "$WORK/before"
}

# expect_tree_is_before_plus <count>: the folder is as it was before the run, with the pack's
# files of the first <count> lines written over it: no other file, no partial one, nothing
# deleted.
expect_tree_is_before_plus() {
  local expected=$WORK/expected line
  rm -rf "$expected"
  cp -a "$WORK/before" "$expected"
  while read -r line; do
    cp "$PACK_DIR/$(folder_of "$line")/$line" "$expected/$(folder_of "$line")/$line"
  done < <(manifest_lines | head -n "$1")
  diff -r "$expected" "$quorvel" >"$WORK/tree_diff" ||
    fail "the installer's folder differs from the expected one:"$'\n'"$(cat "$WORK/tree_diff")"
}

# The folder holds the pack's files and nothing else.
expect_only_pack_files() {
  rm -rf "$WORK/before"
  mkdir -p "$WORK/before/skins" "$WORK/before/sounds"
  expect_tree_is_before_plus "$(manifest_lines | wc -l)"
}

# The number of lines, from the first, whose files exist.
lines_written() {
  local line count=0
  while read -r line; do
    [[ -e $quorvel/$(folder_of "$line")/$line ]] || break
    count=$((count + 1))
  done < <(manifest_lines)
  echo "$count"
}

# expect_error_box <text>: the one error box of the installer shows the text; it is dismissed.
expect_error_box() {
  helper error-box dismiss >"$WORK/error_box"
  local expected
  expected=$(printf '%s\n' "caption=Quorvel Frostlark" "text=$1" owner_is_form=1 form_enabled=0)
  [[ $(cat "$WORK/error_box") == "$expected" ]] ||
    fail "error box:"$'\n'"$(cat "$WORK/error_box")"$'\n'"expected:"$'\n'"$expected"
}

# The system's text for an error code as the error box quotes it: without its trailing full
# stop and line end.
system_text() {
  helper error-text "$1" | sed -e 's/[[:space:][:cntrl:].]*$//'
}

# cannot_create_text <line> <error code>: the error box's text when the line's file cannot be
# created; the box adds a full stop after the system's text.
cannot_create_text() {
  printf 'Cannot create file "%s". %s.' "$(windows_path_of "$1")" "$(system_text "$2")"
}

# After the box the window stays open in the display of its last completed line, with the bar
# at <position> of the pack's lines; the glyph closes it.
expect_stopped_then_close() {
  wait_for "the window to be active again" state_is active=1
  expect_state visible=1 enabled=1 error_box=0
  read_origin
  screenshot stopped
  expect_no_text_in "finished message after a failure" $FINISHED_BOX
  expect_text_in "counter" $COUNT_BOX
  bar_filled_to "$1" || fail "the bar does not stand at $1"
  click_glyph
  expect_exit_code 0
}

# bar_filled_to <position>: the bar's row is filled up to that position of the pack's lines and
# empty beyond, two pixels either side of where the fill ends.
bar_filled_to() {
  local lines inner_left=66 inner_width=227 border empty filled
  lines=$(manifest_lines | wc -l)
  border=$((inner_left + inner_width * $1 / lines))
  empty=$(client_pixel 291 182)
  [[ $empty != "$DISC_COLOUR" ]] || return 1
  if (($1 == 0)); then
    [[ $(client_pixel "$inner_left" 182) == "$empty" ]]
  else
    filled=$(client_pixel "$inner_left" 182)
    [[ $filled != "$empty" && $(client_pixel $((border - 2)) 182) == "$filled" &&
      $(client_pixel $((border + 2)) 182) == "$empty" ]]
  fi
}

# failing_run <installer> <text> <lines written>: with the fault set up, the run shows the text
# in its one error box; the window stays at the last completed line until the glyph closes it.
# Afterwards the folder is as before the run with the files of those lines added.
failing_run() {
  keep_tree_before_run
  launch "$1"
  expect_error_box "$2"
  expect_stopped_then_close "$3"
  expect_tree_is_before_plus "$3"
}

# Starts the installer and returns once the run has written its first file, with the window's
# place read.
launch_until_first_file() {
  launch "$INSTALLER"
  local first
  first=$(manifest_lines | head -n1)
  wait_for "the first file" test -e "$quorvel/$(folder_of "$first")/$first"
  read_origin
}

