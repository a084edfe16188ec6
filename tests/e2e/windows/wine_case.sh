#!/bin/bash
# One end-to-end test of the Windows installer under Wine, on its own X display and in a Wine
# prefix of its own, made from the test run's prefix; it needs a private mount namespace.
# usage: wine_case.sh <case>
# Environment: WINE_LOADER, WINESERVER, WINE_BASE_PREFIX, HELPER (the tests' Win32 helper),
# INSTALLER, PACK_DIR and MANIFEST (the pack it carries), LOGO, WORK_DIR, PE_READER (the host
# program that reads the installer's headers), WINE_I386_LOADER for the 32-bit installer, and for
# some cases MISSING_THIRD_INSTALLER, MISSING_THIRD_PACK,
# EMPTY_MANIFEST_INSTALLER, SHIFT_JIS_INSTALLER, SHIFT_JIS_PACK.
# shellcheck disable=SC2086
set -euo pipefail
# shellcheck source=SCRIPTDIR/wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

case_name=$1

# 32-bit Wine needs the threads of a process to keep their own TLS descriptors, as Linux keeps
# them: %fs holds the thread's TEB and %gs glibc's thread data, each new thread sets its own in
# the same entries, and both are loaded again from their selectors at the return from every
# signal. qemu's user mode keeps one descriptor table for the whole process (thread_tls_probe.cpp
# shows it), so there a thread that takes a signal goes on with the newest thread's TEB and thread
# data, and Wine crashes in its own code sooner or later. The installer runs on one thread until a screen
# reader's cross-process calls start COM's threads in it, and Wine signals these threads (for its
# asynchronous calls and at the exit); so the 32-bit screen-reader cases are skipped where the
# probe finds the descriptors shared.
if [[ $case_name == screen_reader_* && -n ${WINE_I386_LOADER:-} ]]; then
  tls_status=0
  "${THREAD_TLS_PROBE:?}" >/dev/null 2>&1 || tls_status=$?
  if ((tls_status == 1)); then
    echo "SKIP: the threads of a 32-bit program share their TLS descriptors here (qemu's user mode)"
    exit "$skipped"
  fi
fi
begin_case "$case_name"

# The system's error codes that the error box quotes in the fault cases.
readonly path_not_found=3 access_denied=5 sharing_violation=32

# The screenshot comes first, before the run that starts a second after the window's layout was
# loaded (and so less than a second after the window is shown) has ended.
case_window_layout() {
  start_display
  prepare_tree
  launch "$INSTALLER"
  await_window
  screenshot initial
  list_files_present || fail "the run ended before the first screenshot: the machine is too slow"
  expect_state "rect=332 204 360 360" visible=1 style_popup=1 exstyle_appwindow=0 \
    "owner_text=Quorvel Frostlark" owner_visible=1 owner_owned=0
  expect_common_elements 96
  expect_text_in "status line" $INFO_BOX
  local count min
  read -r count min _ < <(dark_extent $COUNT_BOX)
  ((count > 0 && min <= 302)) || fail "counter missing or not left-aligned"
  expect_no_text_in "hidden finished message" $FINISHED_BOX
  [[ $(client_pixel 180 182) != "$DISC_COLOUR" ]] || fail "no progress bar"
}

case_window_clamped_to_desktop() {
  start_display -screen 0 320x240x24
  launch "$INSTALLER"
  await_window
  expect_state "rect=0 0 360 360"
}

case_run_fresh_tree() {
  start_display
  launch "$INSTALLER"
  wait_for "the last file" last_file_written
  expect_pack_written
  # The run starts with the first tick, 1000 ms after the window's layout was loaded, and so
  # more than a second after the launch; each written file is followed by a 100 ms pause.
  local previous line
  previous=$(awk '{ printf "%.9f", $1 + 1.0 }' "$WORK/launched")
  while read -r line; do
    local written
    written=$(stat -c %.9Y "$quorvel/$(folder_of "$line")/$line")
    awk -v a="$previous" -v b="$written" 'BEGIN { exit !(b >= a) }' ||
      fail "$line written at $written, before $previous"
    previous=$(awk -v t="$written" 'BEGIN { printf "%.9f", t + 0.1 }')
  done < <(manifest_lines)
}

case_run_existing_tree() {
  start_display
  prepare_tree
  local first_skin first_sound
  first_skin=$(manifest_lines | grep '\.zip$' | head -n1)
  first_sound=$(manifest_lines | grep '\.mp3$' | head -n1)
  head -c 300000 /dev/urandom >"$quorvel/skins/$first_skin"
  head -c 300000 /dev/urandom >"$quorvel/sounds/$first_sound"
  echo "not the installer's" >"$WORK/unrelated"
  cp "$WORK/unrelated" "$quorvel/skins/unrelated.txt"
  launch "$INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  wait_for "the last file" last_file_written
  cmp -s "$WORK/unrelated" "$quorvel/skins/unrelated.txt" || fail "an unrelated file was changed"
  rm "$quorvel/skins/unrelated.txt"
  expect_pack_written
}

case_system_paths() {
  start_display
  prepare_tree
  WINEDEBUG=trace+file launch "$INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  wait_for "the installer's deletions in the trace" grep -q 'DeleteFileW.*sounds\.html' "$WORK/installer.out"
  # Wine quotes each backslash twice.
  # Each file is created anew under a temporary name (hidden, created only where no file is),
  # shared with nobody and opened for its deletion too (read, write, delete, synchronise and read
  # attributes), and renamed through its handle (information class 3) over its destination, which
  # is never opened itself; the temporary names' digits differ from run to run.
  local base=${win_base//\\/\\\\} expected line folder temporary=".frostlark-XXXXXXXX.tmp"
  expected=$(
    printf 'CreateDirectoryW L"%s/Quorvel"\n' "$base"
    printf 'CreateDirectoryW L"%s/Quorvel/skins"\n' "$base"
    printf 'CreateDirectoryW L"%s/Quorvel/sounds"\n' "$base"
    while read -r line; do
      folder="$base/Quorvel/$(folder_of "$line")"
      printf 'CreateFileW L"%s\\\\%s" GENERIC_READ GENERIC_WRITE  creation 1 attributes 0x2\n' \
        "$folder" "$temporary"
      printf 'NtCreateFile access=c0110080 sharing=00000000\n'
      printf 'rename to L"%s\\\\%s"\n' "$folder" "$line"
    done < <(manifest_lines)
    printf 'DeleteFileW L"%s/Quorvel/skins/skinlist.html"\n' "$base"
    printf 'DeleteFileW L"%s/Quorvel/sounds/sounds.html"\n' "$base"
  )
  local calls
  calls=$(awk '
    { sub(/^[0-9a-f]+:trace:file:/, "") }
    /^SetFileInformationByHandle [0-9A-Fa-f]+ 3 / { renaming = 1; next }
    renaming && /^RtlDosPathNameToNtPathName_U_WithStatus/ {
      renaming = 0
      match($0, /L"[^"]*"/)
      print "rename to " substr($0, RSTART, RLENGTH)
      next
    }
    /^(CreateDirectoryW|CreateFileW|DeleteFileW) .*Roaming.Quorvel/ { print }
    /^NtCreateFile .*frostlark/ {
      match($0, /access=[0-9a-f]+/); access = substr($0, RSTART, RLENGTH)
      match($0, /sharing=[0-9a-f]+/); print "NtCreateFile " access " " substr($0, RSTART, RLENGTH)
    }' "$WORK/installer.out" | sed -e 's/\.frostlark-[0-9a-f]\{8\}\.tmp/.frostlark-XXXXXXXX.tmp/g')
  [[ $calls == "$expected" ]] || fail "the calls differ:"$'\n'"$calls"$'\n'"expected:"$'\n'"$expected"
}

# What can wait for the run trigger's second comes after the trigger is armed: in Wine's trace of
# the installer's thread, the trigger's second started before user32 (the window system's first
# library), shell32, the display driver (which the first window starts), uxtheme (which the driver
# brings) and comctl32 were loaded. The program hands its timer to the system only at its first
# message loop, with the time left of the 1000 ms, so the second's start is the timer's setting
# less 1000 ms less that time; the trace's times are whole milliseconds, and the time left is
# rounded up to one, so the start may seem up to 3 ms later than it was.
case_trigger_before_window_system() {
  start_display
  prepare_tree
  WINEDEBUG=+loaddll,+msg,+timestamp launch "$INSTALLER"
  wait_for "the last file" last_file_written
  local order
  order=$(awk '
    function seconds(line) { return substr(line, 1, index(line, ":") - 1) + 0 }
    !thread && /Loaded L"[^"]*QuorvelFrostlark[.]exe"/ {
      thread = $0; sub(/^[^:]*:/, "", thread); thread = substr(thread, 1, index(thread, ":"))
    }
    !thread || index($0, ":" thread) == 0 { next }
    !armed && /NtUserSetTimer Added \(nil\) .* timeout [0-9]+$/ {
      armed = 1; start = seconds($0) + $NF / 1000 - 1
    }
    /Loaded L"/ {
      name = tolower($0); sub(/^.*[\\]/, "", name); sub(/".*$/, "", name)
      if (name ~ /^(user32[.]dll|shell32[.]dll|winex11[.]drv|uxtheme[.]dll|comctl32[.]dll)$/) {
        loaded[name] = seconds($0)
      }
    }
    END {
      if (!armed) { print "no-trigger"; exit }
      for (name in loaded) print name, (start <= loaded[name] + 0.003 ? "after" : "before")
    }' "$WORK/installer.out" | sort | xargs)
  [[ $order == "comctl32.dll after shell32.dll after user32.dll after uxtheme.dll after winex11.drv after" ]] ||
    fail "loaded before the trigger's second started, or not seen: $order"
}

case_finished_display_and_glyph() {
  start_display
  prepare_tree
  launch "$INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  read_origin
  wait_for "the finished display" finished_on_screen 96
  expect_finished_display 96
  expect_pack_written
  click_glyph
  expect_exit_code 0
}

# close_by <method>: the glyph, Alt+F4, a close message from another program, or Escape, Enter
# or Space.
close_by() {
  case $1 in
    glyph) click_glyph ;;
    alt_f4) xdotool key alt+F4 ;;
    wm_close) helper close ;;
    escape) xdotool key Escape ;;
    return) xdotool key Return ;;
    space) xdotool key space ;;
  esac
}

# The close has to come within the second before the first tick, so the helper reports the
# window's place as soon as the window is active, or sends the close message itself.
close_before_first_tick() {
  start_display
  launch "$INSTALLER"
  if [[ $1 == wm_close ]]; then
    helper await-active close
  else
    helper await-active state >"$WORK/state"
    read -r WINDOW_X WINDOW_Y _ < <(sed -n 's/^rect=//p' "$WORK/state")
    close_by "$1"
  fi
  expect_exit_code 0
  no_file_written
}

close_after_run() {
  start_display
  prepare_tree
  launch "$INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  await_window
  close_by "$1"
  expect_exit_code 0
}

close_during_run() {
  start_display
  prepare_tree
  launch_until_first_file
  close_by "$1"
  expect_exit_code 0
  expect_pack_written
  list_files_gone || fail "the list files remain after a close during the run"
}

# The process of the installer that runs in the case's prefix (other cases may run the same file).
installer_process() {
  local pid
  for pid in $(pgrep -f -x "$INSTALLER"); do
    if tr '\0' '\n' <"/proc/$pid/environ" | grep -q -x "WINEPREFIX=$WINEPREFIX"; then
      echo "$pid"
    fi
  done
}

# Enter or Space during the run changes nothing: the run goes on to its finished display, and the
# window stays until the glyph closes it. The installer's process is stopped while the key is
# pressed, so that the key is taken inside the run, however slow this machine is.
key_during_run() {
  start_display
  prepare_tree
  launch_until_first_file
  local installer
  installer=$(installer_process)
  [[ -n $installer ]] || fail "no installer process in the case's prefix"
  kill -STOP "$installer"
  close_by "$1"
  kill -CONT "$installer"
  wait_for "the list files to be deleted" list_files_gone
  wait_for "the finished display" finished_on_screen 96
  sleep 1
  [[ ! -s $WORK/exit_code ]] || fail "the installer ended after the key"
  expect_pack_written
  click_glyph
  expect_exit_code 0
}

case_close_before_first_tick_glyph() { close_before_first_tick glyph; }
case_close_before_first_tick_alt_f4() { close_before_first_tick alt_f4; }
case_close_before_first_tick_wm_close() { close_before_first_tick wm_close; }
case_close_after_run_alt_f4() { close_after_run alt_f4; }
case_close_after_run_wm_close() { close_after_run wm_close; }
case_close_during_run_glyph() { close_during_run glyph; }
case_close_during_run_wm_close() { close_during_run wm_close; }
case_close_before_first_tick_escape() { close_before_first_tick escape; }
case_close_during_run_escape() { close_during_run escape; }
case_close_after_run_return() { close_after_run return; }
case_close_after_run_space() { close_after_run space; }
case_return_during_run() { key_during_run return; }
case_space_during_run() { key_during_run space; }

case_drag() {
  start_display
  prepare_tree
  launch "$INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  await_window
  drag 1 180 260 60 0
  expect_moved_by 0 0 "press on the logo"
  drag 1 10 180 60 0
  expect_moved_by 0 0 "press on the ring outside the disc's box"
  drag 3 40 180 60 0
  expect_moved_by 0 0 "right button on the disc"
  drag 1 40 180 100 50
  expect_moved_by 100 50 "left button on the disc"
  drag 1 30 90 -50 -20
  expect_moved_by -50 -20 "left button on the product name, in the ring"
  click_glyph
  expect_exit_code 0
}

# The third line names no resource: two files stay, the error box says so, nothing else happens.
case_missing_resource_third_line() {
  start_display
  prepare_tree
  launch "$MISSING_THIRD_INSTALLER"
  expect_error_box "Resource Missing_Gamma not found."
  local skin="{0a1b2c3d-0000-4e5f-8a9b-00112233aabb}.zip"
  cmp -s "$quorvel/skins/$skin" "$MISSING_THIRD_PACK/skins/$skin" || fail "first file"
  cmp -s "$quorvel/sounds/Beta_Chime.mp3" "$MISSING_THIRD_PACK/sounds/Beta_Chime.mp3" || fail "second file"
  [[ ! -e $quorvel/sounds/Delta_Tone.mp3 ]] || fail "the line after the failure was written"
  list_files_present || fail "list files deleted after a failure"
  wait_for "the window to be active again" state_is active=1
  expect_state visible=1 enabled=1
  read_origin
  screenshot stopped
  expect_no_text_in "finished message after a failure" $FINISHED_BOX
  expect_text_in "counter" $COUNT_BOX
  # The bar stands at 2 of 4: filled at a quarter of its width, empty at three quarters.
  [[ $(client_pixel 122 182) != "$(client_pixel 237 182)" && $(client_pixel 237 182) == "$(client_pixel 280 182)" ]] ||
    fail "the bar does not stand at half"
  # No second run: the written files are not written again.
  rm "$quorvel/skins/$skin" "$quorvel/sounds/Beta_Chime.mp3"
  sleep 4
  no_file_written_but_list_files
  click_glyph
  expect_exit_code 0
}

no_file_written_but_list_files() {
  local stored
  stored=$(find "$quorvel" -type f ! -name skinlist.html ! -name sounds.html | wc -l)
  ((stored == 0)) || fail "files were written again: $(find "$quorvel" -type f)"
}

# Another program reads the third file, an older copy, and holds it as the helper's way names:
# the system refuses to replace it, and the error box says that the file is in use, with the
# system's full path of the destination (backslashes only; the mixed separators of the path that
# the program passes are checked by system_paths). The older copy and the folders stay as they
# were, no temporary file is left, and once the other program lets go a second run writes the
# pack. A mapped view whose file handle is closed holds no open handle that the system's sharing
# sees, so nothing tells it from a file that may not be replaced: access is denied.
destination_held_open() {
  local way=$1 error=$2
  start_display
  prepare_tree
  echo "the user's older copy" >"$(third_file)"
  helper hold "$way" "$(windows_path_of "$(third_line)")" "$win_base\\release-hold" >"$WORK/hold" &
  local holder=$!
  wait_for "the helper to hold the file" grep -q held "$WORK/hold"
  failing_run "$INSTALLER" "$(cannot_create_text "$(third_line)" "$error")" 2
  touch "$roaming/release-hold"
  wait "$holder" || fail "the helper did not let go of the file"
  rm "$WORK/exit_code"
  launch "$INSTALLER"
  await_complete_run
  read_origin
  wait_for "the finished display of the second run" finished_on_screen 96
  click_glyph
  expect_exit_code 0
  expect_only_pack_files
}

case_destination_held_open_unshared() { destination_held_open unshared $sharing_violation; }
case_destination_held_open_read_shared() { destination_held_open read-shared $sharing_violation; }
case_destination_held_open_read_delete_shared() {
  destination_held_open read-delete-shared $sharing_violation
}
case_destination_held_open_mapped() { destination_held_open mapped $sharing_violation; }
case_destination_held_open_mapped_view_only() {
  destination_held_open mapped-view-only $access_denied
}

case_started_minimised() {
  start_display
  prepare_tree
  launch_minimised "$INSTALLER"
  wait_for "the run to complete while minimised" list_files_gone
  expect_pack_written
  expect_state visible=0 owner_iconic=1
  create_list_files
  helper restore
  wait_for "the window to be shown" state_is visible=1
  wait_for "the window to be active" state_is active=1
  read_origin
  wait_for "the finished display" finished_on_screen 96
  expect_finished_display 96
  sleep 4
  list_files_present || fail "a second run started after the restore"
  click_glyph
  expect_exit_code 0
}

# With no lines, the run leaves the bar at 0, so the first activation, when the user restores the
# program, starts one more run; no further one follows.
case_started_minimised_empty_manifest() {
  start_display
  prepare_tree
  launch_minimised "$EMPTY_MANIFEST_INSTALLER"
  wait_for "the first run" list_files_gone
  create_list_files
  sleep 3
  list_files_present || fail "a run started while the program was minimised"
  expect_state visible=0 owner_iconic=1
  helper restore
  wait_for "the window to be shown" state_is visible=1
  wait_for "the run after the restore" list_files_gone
  create_list_files
  sleep 4
  list_files_present || fail "a third run started"
  no_file_written_but_list_files
}

# The user logs off during the run: the installer agrees and ends at once, with exit code 0.
case_end_session_during_run() {
  start_display
  prepare_tree
  local first
  first=$(manifest_lines | head -n1)
  helper await-file "$(windows_path_of "$first")" end-session >"$WORK/session" &
  keep_tree_before_run
  launch "$INSTALLER"
  expect_exit_code 0
  wait_for "the helper's answer" grep -q query_end_session "$WORK/session"
  grep -qx query_end_session=1 "$WORK/session" || fail "the installer did not agree to end"
  ! last_file_written || fail "the run went on after the session ended"
  list_files_present || fail "the list files were deleted after the session ended"
  # Every file written is whole, in the manifest's order, and no other file is left.
  expect_tree_is_before_plus "$(lines_written)"
}

# --- Faults: each one stops the run with one error box and leaves the window open ---

# flipped_byte_run <file of a resource> <what it is> <resource named>: one byte of the resource
# flipped in a copy of the installer; the run says which resource is damaged, and the user's older
# copy of the last sound, like all the user's files, stays as it was.
flipped_byte_run() {
  local resource_file=$1 what=$2 named=$3 sound damaged=$WORK/QuorvelFrostlark.exe
  start_display
  prepare_tree
  sound=$(manifest_lines | grep '\.mp3$' | tail -n1)
  cp "$INSTALLER" "$damaged"
  "$(dirname "${BASH_SOURCE[0]}")/../flip_byte.sh" "$damaged" "$resource_file" ||
    fail "no byte of $what to flip"
  echo "the user's good copy" >"$quorvel/sounds/$sound"
  failing_run "$damaged" "The installer is damaged ($named). Please obtain a new copy." 0
}

# One byte of the last sound flipped in a copy of the installer: the check before the first
# write finds it, and the user's files, list files included, stay as they were.
case_damaged_installer() {
  local sound
  sound=$(manifest_lines | grep '\.mp3$' | tail -n1)
  flipped_byte_run "$PACK_DIR/sounds/$sound" "$sound" "${sound%.mp3}"
}

# One byte of the table of the pack's checksums flipped in a copy of the installer: the table no
# longer decodes, which is damage, found before the first write.
case_damaged_checksums() {
  flipped_byte_run "$CHECKSUM_TABLE" "the table of checksums" CHECKSUMS
}

# change_resource_entry <installer> <type> <name> <part>: one byte of the resource's entry in the
# resource directory changed, where pe_reader locates it: the top byte of its data entry's address
# (OffsetToData) or size (Size), or the last letter of its name.
change_resource_entry() {
  local places data_entry name_text change_byte
  places=$("$PE_READER" locate "$1" "$2" "$3") || fail "no resource $2 $3 in the installer"
  data_entry=$(awk '$1 == "data_entry" { print $2 }' <<<"$places")
  name_text=$(awk '$1 == "name" { print $2 }' <<<"$places")
  change_byte=$(dirname "${BASH_SOURCE[0]}")/../change_byte.sh
  case $4 in
    address) "$change_byte" "$1" $((data_entry + 3)) 0xFF ;;
    size) "$change_byte" "$1" $((data_entry + 7)) 0xFF ;;
    name) "$change_byte" "$1" $((name_text + 2 * (${#3} - 1))) 0x01 ;;
  esac
}

# damage_resource_entry <part>: a copy of the installer with that part of the last sound's entry
# changed; its name is the last of its type, so that the directory stays in order. The lookup
# finds the damage before anything reads the bytes, and the user's files stay as they were.
damage_resource_entry() {
  start_display
  prepare_tree
  local sound name damaged=$WORK/QuorvelFrostlark.exe
  sound=$(manifest_lines | grep '\.mp3$' | tail -n1)
  name=${sound%.mp3}
  cp "$INSTALLER" "$damaged"
  change_resource_entry "$damaged" MP3 "${name^^}" "$1"
  echo "the user's good copy" >"$quorvel/sounds/$sound"
  failing_run "$damaged" "The installer is damaged ($name). Please obtain a new copy." 0
}

case_damaged_resource_address() { damage_resource_entry address; }
case_damaged_resource_size() { damage_resource_entry size; }
case_damaged_resource_name() { damage_resource_entry name; }

# damage_picture_entry <type> <name>: a copy of the installer whose picture's data entry gives an
# address far past the resource section. The picture is left out, and the run writes the pack as
# usual.
damage_picture_entry() {
  start_display
  prepare_tree
  local damaged=$WORK/QuorvelFrostlark.exe
  cp "$INSTALLER" "$damaged"
  change_resource_entry "$damaged" "$1" "$2" address
  launch "$damaged"
  wait_for "the list files to be deleted" list_files_gone
  read_origin
  wait_for "the finished display" finished_on_screen 96
  expect_pack_written
}

# The window shows the bare disc where the logo would be.
case_damaged_logo_entry() {
  damage_picture_entry "#2" LOGO
  # shellcheck disable=SC2086
  only_colour $LOGO_BOX "$DISC_COLOUR" || fail "the logo's box shows more than the disc"
  click_glyph
  expect_exit_code 0
}

case_damaged_icon_entry() {
  damage_picture_entry "#14" MAINICON
  click_glyph
  expect_exit_code 0
}

case_destination_is_folder() {
  start_display
  prepare_tree
  mkdir "$(third_file)"
  echo "the user's own" >"$(third_file)/kept.txt"
  failing_run "$INSTALLER" "$(cannot_create_text "$(third_line)" $access_denied)" 2
}

# Wine keeps the read-only attribute in the file's Unix permission bits, which root passes by:
# as root the attribute does not stop the rename, and the run replaces the file with a new one,
# which has no such attribute.
case_destination_read_only_as_root() {
  start_display
  prepare_tree
  echo "the user's own bytes" >"$(third_file)"
  "$WINE_LOADER" attrib +r "$(windows_path_of "$(third_line)")"
  [[ $(stat -c %A "$(third_file)") == -r--r--r-- ]] || fail "the attribute is not in the mode bits"
  launch "$INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  expect_pack_written
  [[ $(stat -c %A "$(third_file)") == -rw* ]] || fail "the read-only file was written, not replaced"
}

# A symbolic link to a file outside the prefix where the third file goes: the run replaces it
# and never opens it, so the file it points to stays as it was.
case_destination_is_link() {
  start_display
  prepare_tree
  echo "another account's file" >"$WORK/precious"
  ln -s "$WORK/precious" "$(third_file)"
  launch "$INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  expect_pack_written
  [[ -f $(third_file) && ! -L $(third_file) ]] || fail "the third file is no regular file"
  [[ $(cat "$WORK/precious") == "another account's file" ]] || fail "the linked file changed"
  read_origin
  wait_for "the finished display" finished_on_screen 96
  click_glyph
  expect_exit_code 0
}

# A named pipe where the third file goes: it is never opened, so no write waits for a reader;
# Wine refuses to rename a file over it, and the run stops there with the system's reason.
case_destination_is_fifo() {
  start_display
  prepare_tree
  mkfifo "$(third_file)"
  keep_tree_before_run
  launch "$INSTALLER"
  expect_error_box "$(cannot_create_text "$(third_line)" $access_denied)"
  expect_stopped_then_close 2
  [[ -p $(third_file) ]] || fail "the named pipe was replaced"
  # diff would wait on the pipes.
  rm "$(third_file)" "$WORK/before/$(folder_of "$(third_line)")/$(third_line)"
  expect_tree_is_before_plus 2
}

# A run that was killed left hidden temporary files in both folders: the next run removes them
# before it writes, and afterwards the folders hold the pack's files and nothing else.
case_leftover_temporary_files() {
  start_display
  prepare_tree
  local folder
  for folder in skins sounds; do
    head -c 50000 /dev/urandom >"$quorvel/$folder/.frostlark-00c0ffee.tmp"
    "$WINE_LOADER" attrib +h "$(printf '%s\\Quorvel\\%s\\.frostlark-00c0ffee.tmp' "$win_base" "$folder")"
  done
  launch "$INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  read_origin
  wait_for "the finished display" finished_on_screen 96
  click_glyph
  expect_exit_code 0
  expect_only_pack_files
}

# A file that the system refuses to open for writing, to root as well: an immutable one. The
# create fails as for a read-only file on Windows, and the old bytes stay.
case_destination_write_protected() {
  start_display
  prepare_tree
  echo "the user's own bytes" >"$(third_file)"
  chattr +i "$(third_file)"
  undo_fault=(chattr -i "$(third_file)")
  failing_run "$INSTALLER" "$(cannot_create_text "$(third_line)" $access_denied)" 2
}

# A file named Quorvel where the host product's folder belongs: no folder can be made, and the
# first file cannot be created.
case_quorvel_is_a_file() {
  start_display
  echo "the user's own file" >"$quorvel"
  failing_run "$INSTALLER" "$(cannot_create_text "$(manifest_lines | head -n1)" $path_not_found)" 0
}

# pages <bytes>: what a file of that size takes on a tmpfs.
pages() {
  echo $((($1 + 4095) / 4096 * 4096))
}

pack_size_of_line() {
  stat -c %s "$PACK_DIR/$(folder_of "$1")/$1"
}

# mount_small_roaming <bytes>: AppData/Roaming becomes a tmpfs of that size. Only the case's
# private mount namespace sees it, and the Wine server, which opens the files, is started in it.
mount_small_roaming() {
  stop_wine
  mount -t tmpfs -o size="$1" quorvel-small-disk "$roaming"
  undo_fault=(umount "$roaming")
}

# The pages that the pack's files take on a tmpfs, and their bytes.
pack_pages() {
  local line room=0
  while read -r line; do
    room=$((room + $(pages "$(pack_size_of_line "$line")")))
  done < <(manifest_lines)
  echo "$room"
}

pack_bytes() {
  local line bytes=0
  while read -r line; do
    bytes=$((bytes + $(pack_size_of_line "$line")))
  done < <(manifest_lines)
  echo "$bytes"
}

# disk_full_third_file [old]: the disk fills up during the third write: AppData/Roaming is a
# small tmpfs with room for the whole pack, so the check before the first write passes; once the
# first file is begun, a filler takes all the room but what the first two files need and half of
# the third's. With "old", the user has an older copy of the third file, which stays as it was.
disk_full_third_file() {
  mount_small_roaming $(($(pack_pages) + 32 * 4096))
  start_display
  prepare_tree
  if [[ ${1:-} == old ]]; then
    echo "the user's old copy" >"$(third_file)"
  fi
  local size used filler line
  read -r size used < <(df -B1 --output=size,used "$roaming" | tail -n1)
  filler=$((size - used))
  while read -r line; do
    filler=$((filler - $(pages "$(pack_size_of_line "$line")")))
  done < <(manifest_lines | head -n2)
  filler=$((filler - $(pages $(($(pack_size_of_line "$(third_line)") / 2)))))
  local first_folder
  first_folder=$quorvel/$(folder_of "$(manifest_lines | head -n1)")
  {
    inotifywait -e create "$first_folder" >/dev/null 2>"$WORK/watch"
    fallocate -l "$filler" "$roaming/filler"
  } &
  wait_for "the watch on $first_folder" grep -q established "$WORK/watch"
  failing_run "$INSTALLER" "Stream write error." 2
  [[ $(stat -c %s "$roaming/filler") == "$filler" ]] || fail "the filler did not fill the disk"
}

case_disk_full_third_file() { disk_full_third_file; }
case_disk_full_over_old_version() { disk_full_third_file old; }

# AppData/Roaming holds the pack's bytes with a few kilobytes to spare, but not the whole
# clusters that its files take: the check refuses the run before it writes.
case_tight_disk() {
  mount_small_roaming $((($(pack_bytes) + 8192 + 4095) / 4096 * 4096))
  start_display
  prepare_tree
  local free_blocks block_size blocks=0 line
  read -r free_blocks block_size < <(stat -f -c '%a %S' "$quorvel/skins")
  ((free_blocks * block_size >= $(pack_bytes))) || fail "the disk does not hold the pack's bytes"
  while read -r line; do
    blocks=$((blocks + ($(pack_size_of_line "$line") + block_size - 1) / block_size))
  done < <(manifest_lines)
  local missing=$(((blocks - free_blocks) * block_size))
  ((missing > 0)) || fail "the disk holds the pack's blocks"
  failing_run "$INSTALLER" "Not enough free disk space in \"$win_base/Quorvel/skins\": $(((missing + \
    1023) / 1024)) KB more are needed." 0
}

# --- Faults that the run passes by, and the run repeated ---

# The host product's skin list is a folder with a file in it: its deletion fails without a word,
# the run finishes and the sounds' list file is still deleted.
case_list_file_is_folder() {
  start_display
  prepare_tree
  rm "$quorvel/skins/skinlist.html"
  mkdir "$quorvel/skins/skinlist.html"
  echo "the host product's own" >"$quorvel/skins/skinlist.html/kept.html"
  keep_tree_before_run
  rm "$WORK/before/sounds/sounds.html"
  launch "$INSTALLER"
  wait_for "the sounds' list file to be deleted" test ! -e "$quorvel/sounds/sounds.html"
  read_origin
  wait_for "the finished display" finished_on_screen 96
  expect_finished_display 96
  expect_state enabled=1 error_box=0
  click_glyph
  expect_exit_code 0
  expect_tree_is_before_plus "$(manifest_lines | wc -l)"
}

# The user drags the window during the run and presses the close glyph at its new place right
# after: the drag holds the run until the button is released, the close is taken at a pump and
# the run still writes every file before the program ends.
case_drag_then_glyph_during_run() {
  start_display
  prepare_tree
  launch_until_first_file
  drag 1 40 180 100 50
  # No helper reads the window's place before the press: starting it under Wine takes longer
  # than the rest of the run. A glyph that ends the program where the drag put it shows the move.
  ((WINDOW_X += 100, WINDOW_Y += 50))
  click_glyph
  list_files_present || fail "the run had ended before the glyph was pressed"
  expect_exit_code 0
  expect_only_pack_files
}

# A hundred runs over the same folder, each to its finished display, closed by the glyph: the
# folder then holds the pack's files and nothing else.
case_hundred_runs() {
  start_display
  prepare_tree
  local run
  for ((run = 1; run <= 100; run++)); do
    create_list_files
    rm -f "$WORK/exit_code"
    launch "$INSTALLER"
    wait_for "run $run to delete the list files" list_files_gone
    read_origin
    wait_for "the finished display of run $run" finished_on_screen 96
    click_glyph
    expect_exit_code 0
  done
  expect_only_pack_files
}

# --- Two installers at once ---

# launch_pausing <name>: the installer in the background, its Wine process preloaded with the
# case's shim, which holds it still once it has closed its first file in the folder of the first
# line, until <name>.resume appears in the case's folder; <name>.paused appears when it stands
# still, and its exit code goes to <name>.exit.
launch_pausing() {
  (
    env LD_PRELOAD="$WORK/pause_at_close.so" \
      PAUSE_FOLDER="$quorvel/$(folder_of "$(manifest_lines | head -n1)")" \
      PAUSE_SIGNAL="$WORK/$1.paused" PAUSE_RESUME="$WORK/$1.resume" \
      "$WINE_LOADER" "$INSTALLER" >"$WORK/$1.out" 2>&1
    echo $? >"$WORK/$1.exit"
  ) &
}

# Either installer's error box counts, whichever window lies on top.
finished_or_error_box() {
  read_origin && { grep -q ^error_box_text= "$WORK/state" || finished_on_screen 96; }
}

# The window on top, once it shows the finished display; the glyph closes it.
close_finished_window() {
  wait_for "a finished display or an error box" finished_or_error_box
  ! grep -q ^error_box_text= "$WORK/state" ||
    fail "a run failed: $(sed -n 's/^error_box_text=//p' "$WORK/state")"
  click_glyph
}

ended() { [[ -s $WORK/$1.exit ]]; }
one_ended() { ended first || ended second; }
both_ended() { ended first && ended second; }

# The second installer starts while the first is writing, over the same data folder: the first
# stands still right after its first file (a test's shim, no part of the program), the second
# removes the left-overs in the folder before it writes, and both then run on side by side. A
# temporary file that the first still writes is never removed by the second: both reach the
# finished display and the folders hold the pack's files, whole, and nothing else.
case_double_start() {
  start_display
  prepare_tree
  c++ -std=c++20 -shared -fPIC -O2 -o "$WORK/pause_at_close.so" \
    "$(dirname "${BASH_SOURCE[0]}")/pause_at_close.cpp" -ldl
  launch_pausing first
  wait_for "the first installer after its first file" test -e "$WORK/first.paused"
  launch_pausing second
  wait_for "the second installer after its first file" test -e "$WORK/second.paused"
  touch "$WORK/first.resume" "$WORK/second.resume"
  close_finished_window
  wait_for "one installer to end" one_ended
  close_finished_window
  wait_for "both installers to end" both_ended
  [[ $(cat "$WORK/first.exit") == 0 && $(cat "$WORK/second.exit") == 0 ]] ||
    fail "exit codes $(cat "$WORK/first.exit") and $(cat "$WORK/second.exit")"
  expect_only_pack_files
}

# planted_dll <name>: the tests' marker DLL lies beside a copy of the installer as <name>.dll, as
# in a download folder, and Wine is told to prefer a DLL from the program's folder to its own. The
# run ends as usual and neither the marker nor Wine's trace of loaded DLLs shows that DLL loaded.
planted_dll() {
  local name=$1
  downloads=$WORK/downloads
  mkdir -p "$downloads"
  cp "$INSTALLER" "$downloads/QuorvelFrostlark.exe"
  cp "$PLANTED_DLL" "$downloads/$name.dll"
  start_display
  prepare_tree
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$name=n,b" WINEDEBUG=+loaddll \
    launch "$downloads/QuorvelFrostlark.exe"
  wait_for "the run to end or $name.dll to be loaded" eval "list_files_gone || planted_loaded $name"
  ! planted_loaded "$name" || fail "the installer loaded $name.dll from its own folder"
  read_origin
  wait_for "the finished display" finished_on_screen 96
  expect_pack_written
  click_glyph
  expect_exit_code 0
  ! planted_loaded "$name" || fail "the installer loaded $name.dll from its own folder"
  ! grep -iE 'Loaded L"[^"]*downloads[\]+'"$name"'[.]dll"' "$WORK/installer.out" ||
    fail "Wine loaded $name.dll from the installer's folder"
}

# planted_loaded <name>: the marker DLL left its marker; it is named as the loader named the DLL.
planted_loaded() {
  [[ -n $(find "$downloads" -maxdepth 1 -iname "$1.dll.loaded") ]]
}

# comctl32 is a system DLL that is no known DLL; the window system loads uxtheme on demand while
# the window is made. (Wine's own user32 imports version.dll, which Wine's loader then takes from
# beside the program before the program's first instruction: no program can prevent that, and
# Windows' user32 imports no such DLL, so version.dll has no case here.)
case_planted_comctl32() { planted_dll comctl32; }
# shell32 is loaded where the user's data folder is asked for, from the system folder only.
case_planted_shell32() { planted_dll shell32; }
case_planted_uxtheme() { planted_dll uxtheme; }

# The signed installer (SIGNED_INSTALLER, built by the executable checks with the throwaway
# SIGNING_CERTIFICATE) passes its own damage check: the signature lies outside what the
# checksums cover.
case_signed_installer() {
  start_display
  prepare_tree
  launch "$SIGNED_INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  read_origin
  wait_for "the finished display" finished_on_screen 96
  expect_only_pack_files
  click_glyph
  expect_exit_code 0
}

# With one byte of its pack flipped, the signed installer reports the damage as an unsigned one
# does, and its signature no longer verifies.
case_signed_installer_damaged() {
  INSTALLER=$SIGNED_INSTALLER case_damaged_installer
  ! osslsigncode verify -CAfile "$SIGNING_CERTIFICATE" -in "$WORK/QuorvelFrostlark.exe" \
    >"$WORK/verify" 2>&1 || fail "the damaged installer's signature still verifies"
}

# --- Data folders that the ANSI code page cannot spell, and long ones ---

# use_data_folder <folder under the user's profile>: the prefix's application-data folder is
# moved there for this case (the user's shell folder in the registry of the case's own prefix),
# and the case's paths follow it.
use_data_folder() {
  local profile="C:\\users\\$user" reg=$WORK/data_folder.reg
  roaming=$WINEPREFIX/drive_c/users/$user/$1
  quorvel=$roaming/Quorvel
  win_base="$profile\\${1//\//\\}"
  rm -rf "$roaming"
  mkdir -p "$roaming"
  # A registry file in UTF-16 spells every letter whatever the locale of the Unix side.
  {
    printf '\xff\xfe'
    printf '%s\r\n' "Windows Registry Editor Version 5.00" "" \
      '[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders]' \
      "\"AppData\"=\"${win_base//\\/\\\\}\"" | iconv -f UTF-8 -t UTF-16LE
  } >"$reg"
  "$WINE_LOADER" regedit /s "$(z_drive_path "$reg")"
}

run_ended() {
  list_files_gone || { read_state && grep -qx error_box=1 "$WORK/state"; }
}

# Waits for the run to delete the list files; an error box instead fails the case with its text.
await_complete_run() {
  wait_for "the run to end" run_ended
  list_files_gone || fail "the run failed: $(helper error-box)"
}

# Into the data folder as the case has set it: the whole pack written, the list files deleted,
# and the glyph ends the program.
run_writes_the_pack() {
  prepare_tree
  launch "$INSTALLER"
  await_complete_run
  expect_pack_written
  read_origin
  click_glyph
  expect_exit_code 0
}

# Polish and Chinese letters: none of them is in code page 1252.
readonly foreign_folder="Dane Łukasza/王伟"

case_data_folder_foreign_letters() {
  start_display
  use_data_folder "$foreign_folder"
  run_writes_the_pack
}

# The error box quotes the path in the user's own letters.
case_data_folder_foreign_letters_error() {
  start_display
  use_data_folder "$foreign_folder"
  prepare_tree
  mkdir "$(third_file)"
  failing_run "$INSTALLER" "$(cannot_create_text "$(third_line)" $access_denied)" 2
}

# Destinations beyond the 260 characters of a plain Windows path.
case_data_folder_long_path() {
  start_display
  local deep=AppData component
  for component in first second third fourth fifth sixth; do
    deep+=/$component-$(printf 'x%.0s' {1..30})
  done
  use_data_folder "$deep"
  local longest
  longest=$(manifest_lines | awk '{ print length }' | sort -n | tail -n1)
  ((${#win_base} + 15 + longest > 260)) || fail "the destinations are not beyond 260 characters"
  run_writes_the_pack
}

# --- A code page with double-byte characters ---

# Wine takes its ANSI code page from the Unix locale: a Japanese one gives code page 932
# (Shift-JIS). The locale is compiled into the case's folder, so the machine needs none.
use_japanese_code_page() {
  mkdir -p "$WORK/locales"
  localedef -i ja_JP -f UTF-8 "$WORK/locales/ja_JP.UTF-8" 2>"$WORK/localedef.log" ||
    [[ -e $WORK/locales/ja_JP.UTF-8/LC_CTYPE ]] || fail "no Japanese locale: $(cat "$WORK/localedef.log")"
  export LOCPATH=$WORK/locales LC_ALL=ja_JP.UTF-8
}

# The pack's manifest is in Shift-JIS. Its second line ends in "表" (0x95 0x5C), whose second byte
# has the code of "\": a line of another kind, counted and not written. Its third is "表.mp3",
# which has no resource: the box names it in the user's letters.
case_shift_jis_manifest() {
  use_japanese_code_page
  start_display
  prepare_tree
  launch "$SHIFT_JIS_INSTALLER"
  expect_error_box "Resource 表 not found."
  cmp -s "$quorvel/sounds/Alpha_Tone.mp3" "$SHIFT_JIS_PACK/sounds/Alpha_Tone.mp3" || fail "first file"
  local stored
  stored=$(find "$quorvel" -type f ! -name skinlist.html ! -name sounds.html | wc -l)
  ((stored == 1)) || fail "other files were written: $(find "$quorvel" -type f)"
  list_files_present || fail "list files deleted after a failure"
  wait_for "the window to be active again" state_is active=1
  read_origin
  screenshot stopped
  # The bar stands at 2 of 3: filled at half of its width, empty near its end.
  [[ $(client_pixel 150 182) != "$(client_pixel 280 182)" ]] || fail "the bar does not stand at 2 of 3"
  click_glyph
  expect_exit_code 0
}

# --- The window system: the error box's hold on the program, the scheme's text colour, show
# states, the corners outside the round outline ---

# While the box is open every other window of the program is disabled, and no close request to
# the application window (the taskbar's Close) or to the form ends the program; after OK the
# windows are enabled, the form is active again and the program goes on as after any failure.
case_error_box_blocks_program() {
  start_display
  prepare_tree
  launch "$MISSING_THIRD_INSTALLER"
  helper error-box-blocks >"$WORK/blocks" || true
  local expected
  expected=$(printf '%s\n' "open TApplication enabled=0" "open TForm enabled=0" \
    box_after_close_requests=1 form_active_after=1 "after TApplication enabled=1" \
    "after TForm enabled=1" | sort)
  [[ $(sort "$WORK/blocks") == "$expected" ]] ||
    fail "while the box was open:"$'\n'"$(cat "$WORK/blocks")"$'\n'"expected:"$'\n'"$expected"
  expect_state visible=1 enabled=1 error_box=0
  read_origin
  click_glyph
  expect_exit_code 0
}

# --- What a screen reader hears: the tests' reader (reader.cpp) ---

reader() {
  "$WINE_LOADER" "$READER" "$@"
}

# A reader follows a whole run from the installer's start: the bar's value changes as the bar
# moves and the counter's name with it, each element named by its number in creation order; then
# the finished display's changes in the order the window makes them, and the focus on Close. A
# reader reads an element when it gets to the event, which may be some steps later, so what it
# reads only ever goes up. At the focus it reads the whole tree, and pressing Close ends the
# program as the glyph does.
case_screen_reader_whole_run() {
  start_display
  prepare_tree
  reader run "$(z_drive_path "$INSTALLER")" >"$WORK/reader" 2>&1 || fail "the reader failed: $(cat "$WORK/reader")"
  local lines expected step
  lines=$(manifest_lines | wc -l)
  expected=$(
    echo "event=value child=9" # the maximum set to the number of lines
    for ((step = 1; step <= lines; step++)); do
      printf '%s\n' "event=value child=9" "event=name child=7"
    done
    printf '%s\n' "event=name child=2" "event=show child=8" "event=hide child=9" \
      "event=hide child=7" "event=show child=3" "event=focus child=1"
  )
  [[ $(grep '^event=' "$WORK/reader" | cut -d' ' -f1-2) == "$expected" ]] ||
    fail "the events heard:"$'\n'"$(cat "$WORK/reader")"
  sed -n 's/^event=value child=9 .* value=\([0-9]*\) of \([0-9]*\) .*/\1 \2/p' "$WORK/reader" |
    awk -v n="$lines" '$2 != n || $1 < last { exit 1 } { last = $1 } END { exit !(NR == n + 1 && last == n) }' ||
    fail "the bar's values read:"$'\n'"$(grep '^event=value' "$WORK/reader")"
  sed -n 's/^event=name child=7 .* name=\([0-9]*\) value=.*/\1/p' "$WORK/reader" |
    awk -v n="$lines" '$1 < last { exit 1 } { last = $1 } END { exit !(NR == n && last == n) }' ||
    fail "the counter's names read:"$'\n'"$(grep '^event=name child=7' "$WORK/reader")"
  expected=$(
    cat <<EOF
finished self role=client name=Quorvel Frostlark value=- state=focusable,focused action=-
finished children=9
finished 1 role=push_button name=Close value=- state=focusable,focused action=Press
finished 2 role=static_text name=Finished! value=- state=readonly action=-
finished 3 role=static_text name=Skins and Sound Effects are now ready for use! value=- state=readonly action=-
finished 4 role=graphic name=Quorvel logo value=- state=none action=-
finished 5 role=static_text name=Quorvel value=- state=readonly action=-
finished 6 role=static_text name=Orvantide value=- state=readonly action=-
finished 7 role=static_text name=$lines value=- state=invisible,readonly action=-
finished 8 role=static_text name=(This file must be run once per user) value=- state=readonly action=-
finished 9 role=progress_bar name= value=$lines of $lines state=invisible,readonly action=-
focus=1
press_close=ok
exit=0
EOF
  )
  [[ $(sed -n '/^finished self/,$p' "$WORK/reader") == "$expected" ]] ||
    fail "at the finished display:"$'\n'"$(sed -n '/^finished self/,$p' "$WORK/reader")"$'\n'"expected:"$'\n'"$expected"
  expect_pack_written
}

# While the error box is open the run stands still: the box's text is readable as the system's
# own objects give it, and the window's tree shows the display of the last completed line, its
# finished texts hidden, all of it unavailable as the box holds the window disabled. After OK,
# pressing Close ends the program.
case_screen_reader_error_box() {
  start_display
  prepare_tree
  launch "$MISSING_THIRD_INSTALLER"
  reader error-box "Quorvel Frostlark" >"$WORK/box" 2>&1 || fail "no error box: $(cat "$WORK/box")"
  local line
  for line in '^box self role=client name=Quorvel Frostlark ' \
    '^box [0-9]* role=client name=Resource Missing_Gamma not found\. value=' \
    '^box [0-9]* role=client name=OK value='; do
    grep -q "$line" "$WORK/box" || fail "no $line in the error box as read:"$'\n'"$(cat "$WORK/box")"
  done
  reader tree >"$WORK/tree" 2>&1 || fail "no tree: $(cat "$WORK/tree")"
  local expected
  expected=$(
    cat <<EOF
tree self role=client name=Quorvel Frostlark value=- state=focusable,unavailable action=-
tree children=9
tree 1 role=push_button name=Close value=- state=focusable,unavailable action=Press
tree 2 role=static_text name=Extracting sounds and skins value=- state=readonly,unavailable action=-
tree 3 role=static_text name=Skins and Sound Effects are now ready for use! value=- state=invisible,readonly,unavailable action=-
tree 4 role=graphic name=Quorvel logo value=- state=unavailable action=-
tree 5 role=static_text name=Quorvel value=- state=readonly,unavailable action=-
tree 6 role=static_text name=Orvantide value=- state=readonly,unavailable action=-
tree 7 role=static_text name=2 value=- state=readonly,unavailable action=-
tree 8 role=static_text name=(This file must be run once per user) value=- state=invisible,readonly,unavailable action=-
tree 9 role=progress_bar name= value=2 of 4 state=readonly,unavailable action=-
EOF
  )
  [[ $(cat "$WORK/tree") == "$expected" ]] ||
    fail "the window while the box is open:"$'\n'"$(cat "$WORK/tree")"$'\n'"expected:"$'\n'"$expected"
  helper error-box dismiss >/dev/null
  wait_for "the window to be active again" state_is active=1
  reader press-close || fail "Close could not be pressed"
  expect_exit_code 0
}

# text_colours <left> <top> <width> <height>: "red dark" counts of the pixels in that client box
# that are nearly pure red and that are nearly black.
text_colours() {
  convert "$SHOT" -crop "$3x$4+$((WINDOW_X + $1))+$((WINDOW_Y + $2))" +repage -depth 8 txt:- |
    awk -F'[ ,:()]+' '
      NR > 1 && $3 >= 180 && $4 <= 70 && $5 <= 70 { red++ }
      NR > 1 && $3 < 100 && $4 < 100 && $5 < 100 { dark++ }
      END { printf "%d %d\n", red, dark }'
}

# With the scheme's window text red, the labels are drawn red: the product name (its box without
# the disc's outline) and the close glyph. Red stands on gold at 2.6:1 only, so the disc takes the
# scheme's window colour, white in Wine's default scheme.
case_label_colour_from_scheme() {
  start_display
  "$WINE_LOADER" reg add 'HKCU\Control Panel\Colors' /v WindowText /d '255 0 0' /f >/dev/null 2>&1
  stop_wine
  prepare_tree
  launch "$INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  read_origin
  wait_for "the finished display" disc_finished_on_screen
  local box red dark
  for box in "80 70 200 23" "$GLYPH_BOX"; do
    # shellcheck disable=SC2086
    read -r red dark < <(text_colours $box)
    ((red > 0 && dark == 0)) || fail "text in box $box: $red red and $dark black pixels"
  done
  click_glyph
  expect_exit_code 0
}

# A screenshot shows the finished display's hidden bar: its row shows the disc, in whatever colour
# the scheme gave it. Called once the run has deleted the list files, when the window is shown.
disc_finished_on_screen() {
  screenshot finished
  local disc x
  disc=$(client_pixel 40 180)
  for x in 66 120 180 240 293; do
    [[ $(client_pixel "$x" 189) == "$disc" ]] || return 1
  done
}

# high_contrast_scheme <window text> <window> <button face>: a scheme whose window text fades on
# gold (white or yellow: 1.5:1, 1.4:1). Wine 8 answers SPI_GETHIGHCONTRAST with the mode off
# whatever its registry holds, so there the colours decide alone. The disc takes the window
# colour, the ring the button face, the outline the window text; every text stands on the disc at
# 4.5:1 or more, and the logo is drawn as it is.
high_contrast_scheme() {
  start_display
  local name colours=("$@") i=0
  for name in WindowText Window ButtonFace; do
    "$WINE_LOADER" reg add 'HKCU\Control Panel\Colors' /v $name /d "${colours[i++]}" /f \
      >/dev/null 2>&1
  done
  stop_wine
  local text=${1// /,} window=${2// /,} face=${3// /,}
  prepare_tree
  launch "$INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  read_origin
  wait_for "the finished display" disc_finished_on_screen
  local box ratio
  for box in "$GLYPH_BOX" "80 70 200 23" "80 99 200 23" "$INFO_BOX" "$FINISHED_BOX" \
    "$EVERY_USER_BOX"; do
    ratio=$(box_contrast $box)
    awk -v r="$ratio" 'BEGIN { exit !(r >= 4.5) }' ||
      fail "text in box $box stands at $ratio:1 (see $SHOT)"
  done
  expect_client_pixels "$window" "disc" ${DISC_POINTS}
  expect_client_pixels "$face" "ring" ${RING_POINTS}
  expect_client_pixels "$text" "outline" 180,20 20,180 339,180
  expect_logo 96
  click_glyph
  expect_exit_code 0
}

case_high_contrast_white_on_black() { high_contrast_scheme "255 255 255" "0 0 0" "0 0 0"; }
case_high_contrast_yellow_on_navy() { high_contrast_scheme "255 255 0" "0 0 96" "0 96 96"; }

# The window has one size: started maximised, it is shown as it is normally, centred and active,
# and runs as usual.
case_started_maximised() {
  start_display
  prepare_tree
  local show_maximised=3
  launch_in_show_state $show_maximised "$INSTALLER"
  await_window
  expect_state "rect=332 204 360 360" visible=1
  wait_for "the list files to be deleted" list_files_gone
  wait_for "the finished display" finished_on_screen 96
  expect_finished_display 96
  click_glyph
  expect_exit_code 0
}

# Started with SW_SHOWNOACTIVATE by a program whose window is active: the form is shown, that
# window stays active, and the run starts without the form's activation.
case_started_without_activation() {
  start_display
  prepare_tree
  rm -f "$roaming/release-start"
  local show_no_activate=4
  helper start "$show_no_activate" "$(z_drive_path "$INSTALLER")" "$win_base\\release-start" >"$WORK/start" &
  wait_for "the form to be shown" grep -q started "$WORK/start"
  wait_for "the run, without an activation" list_files_gone
  expect_pack_written
  expect_state visible=1 active=0 foreground_class=WineHelperWindow
  read_origin
  wait_for "the finished display" finished_on_screen 96
  expect_finished_display 96
  touch "$roaming/release-start"
  helper close
  wait_for "the installer to end" state_is form=absent
}

four_clicks_below() {
  (($(grep -c '^click=' "$WORK/below") >= 4))
}

# A click at a corner of the window's square, outside its round outline, reaches the window
# below; a click on the disc does not.
case_corners_pass_clicks() {
  start_display
  rm -f "$roaming/release-below"
  helper below "$win_base\\release-below" >"$WORK/below" &
  wait_for "the helper's window" grep -q ready "$WORK/below"
  prepare_tree
  launch "$INSTALLER"
  await_window
  click_at 40 180
  local corner expected=()
  for corner in 2,2 357,2 2,357 357,357; do
    click_at "${corner%,*}" "${corner#*,}"
    expected+=("click=$((WINDOW_X + ${corner%,*})) $((WINDOW_Y + ${corner#*,}))")
  done
  # A click on the disc that reached the window below would be printed before these.
  wait_for "the clicks below the corners" four_clicks_below
  [[ $(grep '^click=' "$WORK/below") == "$(printf '%s\n' "${expected[@]}")" ]] ||
    fail "clicks below the window:"$'\n'"$(cat "$WORK/below")"$'\n'"expected:"$'\n'"${expected[*]}"
  expect_state active=1
  touch "$roaming/release-below"
  click_glyph
  expect_exit_code 0
}

# The C++ library's failures in a program that links the installer's own throw helpers: each is
# a std::exception with the library's own text, which the error box would show, and an allocation
# that the system refuses is the library's std::bad_alloc, as in the installer out of memory. A
# throw through nested frames, rethrown on the way, reaches a handler of its base class after the
# objects of all five frames are destroyed (in the 32-bit build through the program's own search
# of its frame descriptions).
case_library_failures() {
  local texts expected
  texts=$("$WINE_LOADER" "$LIBRARY_FAILURES" | tr -d '\r')
  expected=$(printf '%s\n' "std::bad_alloc" "std::bad_alloc" "std::bad_array_new_length" \
    "cannot create std::vector larger than max_size()" \
    "basic_string::substr: __pos (which is 5) > this->size() (which is 3)" \
    "basic_string: construction from null is not valid" "thrown through nested frames" \
    "5 objects destroyed")
  [[ $texts == "$expected" ]] ||
    fail "the library's failures:"$'\n'"$texts"$'\n'"expected:"$'\n'"$expected"
}

# The installer's entry point, in a small program that enters through it: the static constructors
# before main, a throw caught in main (on i686 through the unwind tables that crtbegin.o
# registers), main's return as the exit code, and msvcrt's exit, which runs the static destructors
# and writes out the buffered output. A throw out of main ends in the program's terminate handler
# and abort's exit code 3.
case_program_entry() {
  local output expected code=0
  output=$("$WINE_LOADER" "$ENTRY_PROBE" | tr -d '\r') || code=$?
  [[ $output == $'constructed\ncaught in main\ndestroyed' && $code == 7 ]] ||
    fail "exit code $code and the output:"$'\n'"$output"
  code=0
  ENTRY_PROBE_THROW=1 "$WINE_LOADER" "$ENTRY_PROBE" >/dev/null 2>"$WORK/probe.err" || code=$?
  output=$(tr -d '\r' <"$WORK/probe.err" | head -n2)
  expected=$(printf '%s\n' "terminate called after throwing an instance of 'St13runtime_error'" \
    "  what():  thrown out of main")
  [[ $output == "$expected" && $code == 3 ]] ||
    fail "after the throw out of main: exit code $code and the errors:"$'\n'"$(cat "$WORK/probe.err")"
}

"case_$case_name"
echo "ok: $case_name"
