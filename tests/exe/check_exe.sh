#!/bin/bash
# Checks of a built installer executable, read from the file with pe_reader, never by running it.
# usage: check_exe.sh <check> <pe_reader> <exe> [arguments of the check]
#   format <expected "PE32 i386 GUI" line>
#   imports
#   payload <pack folder> <manifest file> <table of checksums> <logo.bmp> <logo2x.bmp>
#   icon <MAINICON.ico>
#   manifest <application.manifest>
#   version <project version>
#   signature <certificate.pem> <a file of the pack>
#   own_size <objdump of the target> <limit in bytes>
set -euo pipefail

check=$1 reader=$2 exe=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The DLLs that the program imports, in lower case: only known DLLs of Windows, which the loader
# takes from the system folder whatever lies beside the program. Others, such as comctl32, are
# loaded from the system folder at run time; so is shell32, a known DLL that is no known DLL of
# Wine and that with what it pulls in cost every start before the program's first instruction:
# it is loaded where the user's data folder is asked for. user32 and gdi32, which under Wine cost
# the start some 50 ms, are delay-loaded: loaded, from the system folder as known DLLs, at the
# program's first call to them. The C++ runtime is linked statically, so libgcc, libstdc++ and
# libwinpthread must not appear.
imported_dlls="kernel32.dll msvcrt.dll"

check_format() {
  local expected=$1 actual
  actual=$("$reader" format "$exe")
  [[ $actual == "$expected" ]] || fail "format is '$actual', expected '$expected'"
}

check_imports() {
  local dlls
  dlls=$("$reader" imports "$exe" | tr '[:upper:]' '[:lower:]' | sort | xargs)
  [[ $dlls == "$imported_dlls" ]] || fail "imports $dlls, expected $imported_dlls"
}

# expected_resources <pack> <manifest> <checksums>: "type name source-file" for every payload
# resource, the table of the pack's checksums that the pack tool wrote included.
expected_resources() {
  local pack=$1 manifest=$2 checksums=$3 file base
  echo "TXT CONTENTS $manifest"
  echo "CRC32 CHECKSUMS $checksums"
  for file in "$pack"/sounds/*.mp3; do
    [[ -e $file ]] || continue
    base=$(basename "$file" .mp3)
    echo "MP3 ${base^^} $file"
  done
  for file in "$pack"/skins/*.zip; do
    [[ -e $file ]] || continue
    base=$(basename "$file" .zip)
    base=${base//[\{\}-]/}
    echo "ZIP X${base^^} $file"
  done
}

check_payload() {
  local pack=$1 manifest=$2 checksums=$3 logo=$4 logo2x=$5 listing type name source stored expected
  listing=$("$reader" resources "$exe")
  while read -r type name source; do
    "$reader" extract "$exe" "$type" "$name" 1031 "$work/resource" ||
      fail "$type $name missing under language 1031"
    cmp -s "$work/resource" "$source" || fail "$type $name differs from $source"
  done < <(expected_resources "$pack" "$manifest" "$checksums")
  # Nothing else of these types, and each resource under one language only.
  stored=$(awk '$1 ~ /^(TXT|MP3|ZIP|CRC32)$/ {print $1, $2, $3}' <<<"$listing" | sort)
  expected=$(expected_resources "$pack" "$manifest" "$checksums" | awk '{print $1, $2, 1031}' | sort)
  [[ $stored == "$expected" ]] || fail "payload resources differ:"$'\n'"$stored"$'\n'"expected:"$'\n'"$expected"
  expect_bitmap LOGO "$logo"
  expect_bitmap LOGO2X "$logo2x"
}

# expect_bitmap <name> <file.bmp>: a bitmap resource is the bitmap file without its 14-byte file
# header.
expect_bitmap() {
  "$reader" extract "$exe" "#2" "$1" 1031 "$work/bitmap" || fail "bitmap $1 missing"
  tail -c +15 "$2" >"$work/bitmap.expected"
  cmp -s "$work/bitmap" "$work/bitmap.expected" || fail "bitmap $1 differs from $2"
}

# The shell shows the first icon group of the file as the file's icon.
check_icon() {
  local icon_file=$1 first_group images sizes
  first_group=$("$reader" resources "$exe" | awk '$1 == "#14" {print $2; exit}')
  [[ $first_group == MAINICON ]] || fail "first icon group is '$first_group', not MAINICON"
  images=$("$reader" icon-group "$exe" MAINICON)
  sizes=$(awk '{print $1, $2}' <<<"$images" | sort)
  [[ $sizes == $'16x16 32bpp\n256x256 32bpp\n32x32 32bpp\n48x48 32bpp' ]] || fail "icon images: $sizes"
  [[ $images == "$("$reader" ico-file "$icon_file")" ]] || fail "icon images differ from $icon_file"
}

# xpath_of <file> <expression>: the expression's value in the manifest; elements and attributes
# are matched by local name and namespace, as the manifest binds each namespace where it is used.
xpath_of() {
  xmllint --xpath "$2" "$1" 2>/dev/null || true
}

# element_text <file> <namespace> <name>: the text of the one such element.
element_text() {
  xpath_of "$1" "string(//*[local-name()='$3' and namespace-uri()='$2'])"
}

# The manifest makes the program DPI-aware and run with the user's rights; it names no
# common-controls version 6, with which the system would draw the progress bar themed.
check_manifest() {
  local source=$1 manifests level ui_access
  manifests=$("$reader" resources "$exe" | awk '$1 == "#24" {print $1, $2}')
  [[ $manifests == "#24 #1" ]] || fail "expected one manifest #24 #1, found: $manifests"
  "$reader" extract "$exe" "#24" "#1" 1033 "$work/manifest" || fail "manifest not under language 1033"
  cmp -s "$work/manifest" "$source" || fail "the manifest differs from $source"
  xmllint --noout "$work/manifest" || fail "the manifest is not well-formed XML"
  [[ $(element_text "$work/manifest" http://schemas.microsoft.com/SMI/2016/WindowsSettings \
    dpiAwareness) == "PerMonitorV2, PerMonitor" ]] || fail "dpiAwareness is not per monitor v2"
  [[ $(element_text "$work/manifest" http://schemas.microsoft.com/SMI/2005/WindowsSettings \
    dpiAware) == "true/pm" ]] || fail "dpiAware is not true/pm"
  local request="//*[local-name()='trustInfo' and namespace-uri()='urn:schemas-microsoft-com:asm.v3']//*[local-name()='requestedExecutionLevel']"
  level=$(xpath_of "$work/manifest" "string($request/@level)")
  ui_access=$(xpath_of "$work/manifest" "string($request/@uiAccess)")
  [[ $level == asInvoker && $ui_access == false ]] ||
    fail "execution level '$level', uiAccess '$ui_access'"
  # No dependency at all, so neither on Microsoft.Windows.Common-Controls.
  [[ $(xpath_of "$work/manifest" "count(//*[local-name()='dependency'])") == 0 ]] ||
    fail "the manifest depends on another assembly"
}

check_version() {
  local version=$1 strings
  strings=$("$reader" version "$exe")
  grep -qx "ProductName=Quorvel Frostlark" <<<"$strings" || fail "product name: $strings"
  grep -qx "FileVersion=$version" <<<"$strings" || fail "file version: $strings"
  grep -qx "ProductVersion=$version" <<<"$strings" || fail "product version: $strings"
  grep -q "^FileDescription=..*" <<<"$strings" || fail "no file description: $strings"
  IFS=. read -r major minor patch <<<"$version"
  grep -qx "FILEVERSION $major.$minor.${patch:-0}.0" <<<"$strings" || fail "fixed version: $strings"
}

# The Authenticode signature verifies with the signing certificate as the trusted root, and no
# longer once one byte of the pack inside the file is flipped.
check_signature() {
  local certificate=$1 pack_file=$2
  osslsigncode verify -CAfile "$certificate" -in "$exe" >"$work/verify" 2>&1 ||
    fail "the signature does not verify:"$'\n'"$(cat "$work/verify")"
  grep -q "Message digest algorithm  : SHA256" "$work/verify" || fail "not signed with SHA-256"
  cp "$exe" "$work/damaged.exe"
  "$(dirname "${BASH_SOURCE[0]}")/../e2e/flip_byte.sh" "$work/damaged.exe" "$pack_file"
  ! osslsigncode verify -CAfile "$certificate" -in "$work/damaged.exe" >"$work/verify" 2>&1 ||
    fail "the signature still verifies with a byte of $pack_file flipped"
}

# The program's own code and data, the file less its resources, stay under the limit. A change that
# pulls a large part of the static C++ runtime into the program shows only here: libstdc++'s own
# terminate handler with its demangler (about 77 KB), iostreams, a build optimised for speed.
check_own_size() {
  local objdump=$1 limit=$2 resources own
  resources=$("$objdump" -h "$exe" | awk '$2 == ".rsrc" { print $3 }')
  [[ -n $resources ]] || fail "no .rsrc section"
  own=$(($(stat -c %s "$exe") - 16#$resources))
  ((own < limit)) || fail "own code and data $own bytes, the limit is $limit"
  echo "own code and data: $own bytes (limit $limit)"
}

"check_$check" "$@"
echo "ok: $check"
