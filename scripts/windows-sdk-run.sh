#!/usr/bin/env bash
# The booth program built on the camera maker's SDK, run under Wine against a
# stand-in for the SDK's DLLs.
#
#   scripts/windows-sdk-run.sh x86_64|i686
#
# Needs the SDK build with the stand-in as scripts/windows-check.sh leaves it
# (build-win64-edsdk or build-win32-edsdk: sulo.exe with EDSDK.dll imported
# delayed through the import library made from src/camera/EDSDK.def; the
# simulated camera built as EDSDK.dll, with its companion EdsImage.dll) and the
# Linux-side tools of build-win-host.
#
# Checks, each one pass or fail:
# - EDSDK.dll exports the calls of EDSDK.def under their plain names, as the
#   maker's library does, and on 32-bit Windows each one pops the bytes of
#   parameters EDSDK.def gives it (stdcall: "ret $N" for "@N");
# - sulo.exe does not import EDSDK.dll when it is loaded (only at the first
#   SDK call, after its own check that the DLL loads);
# - with a simulated board on COM3 of a Wine prefix of its own (a 32-bit one
#   for the 32-bit program) and the DLLs beside sulo.exe, driven with xdotool on
#   a virtual display: the window shows, START brings the live view (frames
#   downloaded through EDSDK.dll), a Sulo shot is saved as one 3456 x 5184 JPEG
#   named yyyyMMddhhmmss.jpg in C:\사진\환자, a camera setting changed in the
#   settings window reaches the camera and its Save writes it, and closing the
#   window ends the program with exit code 0;
# - the saved picture's metadata, as exiftool reads it on this side: the
#   simulated body's EXIF made true of the upright picture (Make, Model,
#   Orientation 1, the turned width and height, a 160 x 120 thumbnail in IFD1)
#   and the booth's XMP record (Mode Sulo, this build's version, the save
#   folder's own name in Korean).
# What reached the camera is read from the stand-in's journal
# (SULO_STANDIN_JOURNAL, see src/simulator/camera/EdsdkStandin.cpp).
#
# Ends with "N passed, M failed" and fails when M is not 0.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source "$root/scripts/windows-wine-common.sh"
arch=${1:-}
case $arch in
  x86_64)
    build=$root/build-win64-edsdk
    # Once wine32 is installed plain wine is the 32-bit loader.
    loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
    export WINEARCH=win64
    ;;
  i686)
    build=$root/build-win32-edsdk
    loader=/usr/lib/wine/wine
    export WINEARCH=win32
    ;;
  *)
    echo "usage: $0 x86_64|i686" >&2
    exit 2
    ;;
esac
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
host=$root/build-win-host
program=$build/src/app/sulo.exe
standin=$build/src/simulator/camera
objdump=$arch-w64-mingw32-objdump

passed=0
failed=0
check() {  # name, then the command that must succeed
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $name"
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && exit 0
  exit 1
}

for file in "$program" "$standin/EDSDK.dll" "$standin/EdsImage.dll" "$host/src/simulator/board/sulo_sim_boards"; do
  [ -f "$file" ] || { echo "missing: $file (run scripts/windows-check.sh)"; failed=1; finish; }
done

# --- the DLL's exports ------------------------------------------------------
# EDSDK.def's calls with their parameter bytes: "EdsGetPropertyData 20".
mapfile -t calls < <(sed -n 's/^[ \t]*\(Eds[A-Za-z]*\)@\([0-9]*\).*/\1 \2/p' src/camera/EDSDK.def | sort)
"$objdump" -p "$standin/EDSDK.dll" > "$build/standin-exports.txt"
# "[   3] EdsDownload" under the name table: ordinal index and name.
mapfile -t exported < <(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *\([0-9]*\)\] \(.*\)/\1 \2/p' \
  "$build/standin-exports.txt")
exports_plain() {
  diff <(printf '%s\n' "${calls[@]%% *}") <(printf '%s\n' "${exported[@]#* }" | sort)
}
check "EDSDK.dll exports the ${#calls[@]} calls of EDSDK.def, plain names" exports_plain

# On 32-bit Windows: each exported function's returns pop the bytes that the
# .def's @N says (plain "ret" for none).
pops_declared_bytes() {
  local base rvas disassembly line index name bytes rva returns wrong=0
  base=$(sed -n 's/^ImageBase[ \t]*//p' "$build/standin-exports.txt")
  # "[   0] +base[   1] 3c86 Export RVA": ordinal index and address.
  declare -A rva_of
  while read -r index rva; do rva_of[$index]=$rva; done < <(
    sed -n 's/^\t\[ *\([0-9]*\)\] +base\[ *[0-9]*\] *\([0-9a-f]*\) Export RVA/\1 \2/p' "$build/standin-exports.txt")
  disassembly=$build/standin-disassembly.txt
  "$objdump" -d --no-show-raw-insn "$standin/EDSDK.dll" > "$disassembly"
  for line in "${exported[@]}"; do
    index=${line%% *}
    name=${line#* }
    bytes=""
    for call in "${calls[@]}"; do [ "${call%% *}" = "$name" ] && bytes=${call#* }; done
    [ -n "$bytes" ] || continue
    rva=${rva_of[$index]:-}
    [ -n "$rva" ] || { echo "    $name: no address"; wrong=1; continue; }
    # The function's instructions up to the next function's label.
    returns=$(awk -v start="$(printf '%x' $((0x$base + 0x$rva)))" '
      $1 == start ":" { inside = 1 }
      inside && /^[0-9a-f]+ <.*>:$/ { exit }
      inside { for (i = 2; i <= NF; i++) if ($i == "ret") { print (i < NF ? $(i + 1) : "0"); break } }' \
      "$disassembly" | sort -u)
    expected=$([ "$bytes" -eq 0 ] && echo 0 || printf '$0x%x' "$bytes")
    if [ "$returns" != "$expected" ]; then
      echo "    $name: returns with '${returns//$'\n'/ }', EDSDK.def says @$bytes"
      wrong=1
    fi
  done
  [ "$wrong" -eq 0 ]
}
if [ "$arch" = i686 ]; then
  check "EDSDK.dll's calls pop the parameter bytes of EDSDK.def (stdcall)" pops_declared_bytes
fi
# Read from the program's import tables, which objdump must have read: a
# failing objdump, or tables without the system's DLLs, proves nothing.
not_loaded_with_program() {
  local imports
  imports=$("$objdump" -p "$program") || return 1
  grep -qi 'DLL Name: KERNEL32.dll' <<< "$imports" && ! grep -qi 'DLL Name: EDSDK.dll' <<< "$imports"
}
check "sulo.exe loads EDSDK.dll at its first SDK call, not with the program" not_loaded_with_program

# --- the run ---------------------------------------------------------------------
# From here on a step that fails shows in the checks after it: nothing ends the
# run before its count.
set +e
wine_prefix "$loader" "$build/wine"
board_on_com3 "$loader" "$host" "$build/sdk-run-board.txt" "$build/sdk-run-boards.txt"
journal=$build/sdk-run-journal.txt
rm -f "$journal"
save_folder='C:\사진\환자'
folder_name=환자
booth_folder "$loader" "$save_folder"
cp "$program" "$standin/EDSDK.dll" "$standin/EdsImage.dll" "$booth/"
SULO_STANDIN_JOURNAL=$("$loader" winepath -w "$journal" 2> /dev/null)
export SULO_STANDIN_JOURNAL

window=""
click() {  # x y [seconds to wait after]: a point of $window, in its pixels
  xdotool mousemove --window "$window" "$1" "$2" sleep 0.2 click 1 2> /dev/null
  sleep "${3:-1}"
}
main_window() { xdotool search --onlyvisible --name '^Form1$' 2> /dev/null | head -n 1 || true; }
wait_for() {  # seconds, then the condition
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 2))); do
    if "$@"; then return 0; fi
    sleep 0.5
  done
  "$@"
}
geometry() { xdotool getwindowgeometry "$window" 2> /dev/null | sed -n 's/.*Geometry: //p' || true; }
journal_has() { grep -qE "$1" "$journal" 2> /dev/null; }

status_file=$build/sdk-run-status.txt
rm -f "$status_file"
(cd "$booth" && { "$loader" ./sulo.exe > "$build/sdk-run-sulo.out" 2>&1; echo $? > "$status_file"; }) &
sulo_pid=$!
window_shows() { window=$(main_window); [ -n "$window" ]; }
check "sulo.exe starts on EDSDK.dll and shows its window" wait_for 90 window_shows
[ -n "$window" ] || finish

# START is enabled once the board on COM3 has answered the scan and the
# camera's session is open (the program then sets where pictures go: SaveTo).
# A fresh prefix may first spend a minute gathering its fonts for the Korean
# folder's name. The working screen is a window of another size.
wait_for 240 journal_has '^SetPropertyData 0x0000000B ' || true
sleep 2
start_size=$(geometry)
for _ in 1 2 3 4 5; do
  click 737 375 3
  window=$(main_window)
  [ "$(geometry)" != "$start_size" ] && break
done
live_view() { journal_has '^EvfFrames 10$'; }
check "START: live-view frames come through EDSDK.dll" wait_for 60 live_view

# A Sulo shot (the mode row's first button, then the shoot button): the
# picture's transfer, the question, Save.
click 369 153 1
click 807 683 1
picture_arrived() { journal_has '^DownloadComplete -> 0x00000000$'; }
saved_picture() {
  local files
  mapfile -t files < <(ls "$pictures" 2> /dev/null)
  [ ${#files[@]} -eq 1 ] && [[ ${files[0]} =~ ^[0-9]{14}\.jpg$ ]] &&
    [ "$(identify -format '%w x %h' "$pictures/${files[0]}" 2> /dev/null)" = "3456 x 5184" ]
}
if wait_for 60 picture_arrived; then
  sleep 3
  click 670 500 1
  wait_for 20 saved_picture || true
fi
check "a Sulo shot is saved: one 3456 x 5184 yyyyMMddhhmmss.jpg in $save_folder" saved_picture
echo "    $save_folder holds: $(ls "$pictures" 2> /dev/null | tr '\n' ' ')"

# The saved picture read back on this side by exiftool, as another system's
# reader sees what the Windows program wrote with exiv2: tags as stored (-n),
# and the booth's XMP record as written (no conversion of its values).
saved_file=$(find "$pictures" -maxdepth 1 -name '*.jpg' 2> /dev/null | sort | head -n 1)
exif_stored=$build/sdk-run-exif-stored.json
exif_written=$build/sdk-run-exif-written.json
thumbnail=$build/sdk-run-thumbnail.jpg
rm -f "$exif_stored" "$exif_written" "$thumbnail"
if [ -n "$saved_file" ]; then
  exiftool -json -G1 -a -n "$saved_file" > "$exif_stored" 2> /dev/null
  exiftool -json -G1 -a -api XMPAutoConv=0 "$saved_file" > "$exif_written" 2> /dev/null
  exiftool -b -ThumbnailImage "$saved_file" > "$thumbnail" 2> /dev/null
fi
# TAG's value in exiftool's JSON of FILE as exiftool wrote it (numbers as
# their digits); empty when the tag or the file is missing.
tag_value() {  # file, tag
  python3 - "$1" "$2" 2> /dev/null << 'EOF'
import json, sys
with open(sys.argv[1], encoding="utf-8") as file:
    value = json.load(file, parse_int=str, parse_float=str)[0].get(sys.argv[2])
text = "" if value is None else "True" if value is True else "False" if value is False else str(value)
sys.stdout.buffer.write(text.encode("utf-8"))
EOF
}
tag_is() { [ "$(tag_value "$1" "$2")" = "$3" ]; }  # file, tag, value
thumbnail_in_ifd1() {
  [ -n "$(tag_value "$exif_stored" IFD1:ThumbnailImage)" ] &&
    [ "$(identify -format '%m %w x %h' "$thumbnail" 2> /dev/null)" = "JPEG 160 x 120" ]
}
version=$(sed -n 's/^project(Sulo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
check "saved picture (exiftool): IFD0:Make Sulo" tag_is "$exif_stored" IFD0:Make Sulo
check "saved picture (exiftool): IFD0:Model Sulo simulated camera" tag_is "$exif_stored" IFD0:Model "Sulo simulated camera"
check "saved picture (exiftool): IFD0:Orientation 1" tag_is "$exif_stored" IFD0:Orientation 1
check "saved picture (exiftool): ExifIFD:ExifImageWidth 3456" tag_is "$exif_stored" ExifIFD:ExifImageWidth 3456
check "saved picture (exiftool): ExifIFD:ExifImageHeight 5184" tag_is "$exif_stored" ExifIFD:ExifImageHeight 5184
check "saved picture (exiftool): a 160 x 120 JPEG thumbnail in IFD1" thumbnail_in_ifd1
check "saved picture (exiftool): XMP-sulo:Mode Sulo" tag_is "$exif_written" XMP-sulo:Mode Sulo
check "saved picture (exiftool): XMP-sulo:Version $version" tag_is "$exif_written" XMP-sulo:Version "$version"
check "saved picture (exiftool): XMP-sulo:Folder $folder_name, the save folder's own name" \
  tag_is "$exif_written" XMP-sulo:Folder "$folder_name"
echo "    read: Make '$(tag_value "$exif_stored" IFD0:Make)', Model '$(tag_value "$exif_stored" IFD0:Model)'," \
  "Orientation '$(tag_value "$exif_stored" IFD0:Orientation)'," \
  "$(tag_value "$exif_stored" ExifIFD:ExifImageWidth) x $(tag_value "$exif_stored" ExifIFD:ExifImageHeight)," \
  "thumbnail '$(identify -format '%m %w x %h' "$thumbnail" 2> /dev/null)'," \
  "XMP-sulo Mode '$(tag_value "$exif_written" XMP-sulo:Mode)' Version '$(tag_value "$exif_written" XMP-sulo:Version)'" \
  "Folder '$(tag_value "$exif_written" XMP-sulo:Folder)'"
sleep 3

# The settings button, the access code, the settings window: ISO one step up
# (a camera property), then Save.
click 1051 157 2
xdotool type --delay 100 9526 || true
click 689 513 3
settings=$(xdotool search --onlyvisible --name '^Setting$' 2> /dev/null | head -n 1 || true)
iso() { sed -n '/^\[Sulo\]/,/^\[/s/^ISO=//p' "$booth/sulo.configuration" | tr -d '\r'; }
# The configuration's ISO code as a number, whether written in hex ("0x48",
# as shipped) or in decimal ("75", as the program saves it); empty when it is
# neither.
iso_code() {
  local text
  text=$(iso)
  if [[ $text =~ ^0[xX][0-9A-Fa-f]+$ ]]; then
    echo $((text))
  elif [[ $text =~ ^[0-9]+$ ]]; then
    echo $((10#$text))
  fi
}
# The shipped ISO 100 (0x48), one step up on the stand-in's list: 125 (0x4B).
iso_before=$(iso)
iso_up=$((0x4B))
mark=$(cat "$journal" 2> /dev/null | wc -l)
mark=${mark:-0}
setting_reached_camera() {
  [ "$(iso_code)" = "$iso_up" ] &&
    tail -n +"$((mark + 1))" "$journal" | grep -q "^SetPropertyData 0x00000402 0 4 $(printf '0x%08X' "$iso_up") -> 0x00000000$"
}
if [ -n "$settings" ]; then
  xdotool mousemove --window "$settings" 285 377 sleep 0.2 click 1 || true
  sleep 2
  xdotool mousemove --window "$settings" 626 701 sleep 0.2 click 1 || true
  wait_for 10 setting_reached_camera || true
fi
check "settings window: ISO one step up (0x4B) set on the camera and saved" setting_reached_camera
echo "    ISO in the configuration: $iso_before before, $(iso) after"
if [ -n "$settings" ]; then
  xdotool mousemove --window "$settings" 844 18 sleep 0.2 click 1 || true
  sleep 2
fi

# The main window's close button, at the right end of its title bar.
width=$(xdotool getwindowgeometry --shell "$window" 2> /dev/null | sed -n 's/^WIDTH=//p' || true)
click $((${width:-40} - 20)) 15 1
ended_cleanly() { [ "$(cat "$status_file" 2> /dev/null)" = 0 ]; }
check "closing the window ends the program with exit code 0" wait_for 60 ended_cleanly
echo "    exit code: $(cat "$status_file" 2> /dev/null || echo 'none, still running')"
finish
