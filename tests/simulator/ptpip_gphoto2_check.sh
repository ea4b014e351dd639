#!/usr/bin/env bash
# The gphoto2 command against sulo_ptpip_camera, as a photographer uses it over
# PTP/IP: the summary, reading and setting the exposure, a picture brought to
# the computer and one taken to the card, live-view frames with zoom and focus,
# and a release the body answers busy. The pictures and frames it brings are
# decoded and measured, not only its exit codes.
#
#   ptpip_gphoto2_check.sh PATH/TO/sulo_ptpip_camera
#
# Exits 77 (skipped) when the gphoto2 command or ImageMagick's identify is
# missing; scripts/install-deps.sh installs both, and with
# SULO_REQUIRE_GPHOTO2_CHECK=1 (./test.sh) their absence is a failure.
set -euo pipefail

camera=${1:?usage: $0 PATH/TO/sulo_ptpip_camera}
for tool in gphoto2 identify; do
  if ! command -v "$tool" > /dev/null 2>&1; then
    if [ "${SULO_REQUIRE_GPHOTO2_CHECK:-}" = 1 ]; then
      echo "FAILED: the $tool command is missing (scripts/install-deps.sh installs it)"
      exit 1
    fi
    echo "SKIPPED: the $tool command is missing (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
cam_pid=
cleanup() {
  if [ -n "$cam_pid" ]; then
    # Asked to stop, it finishes a picture under way first; it is not waited for long.
    kill "$cam_pid" 2> /dev/null || true
    for _ in $(seq 50); do kill -0 "$cam_pid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$cam_pid" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The body on a free port, with its control channel on a pipe of ours.
coproc CAM { exec "$camera" 0 --control 2>&1; }
cam_pid=$CAM_PID
port=
while read -r -t 10 -u "${CAM[0]}" line; do
  case $line in
    "port "*) port=${line#port } ;;
    ready) break ;;
  esac
done
[ -n "$port" ] || fail "sulo_ptpip_camera did not say its port and ready"

control() {
  echo "$1" >&"${CAM[1]}"
  local answer
  read -r -t 10 -u "${CAM[0]}" answer || fail "no answer to '$1'"
  [ "$answer" = "ok $1" ] || fail "'$1' answered '$answer'"
}

# gphoto2 keeps its settings under HOME: a fresh one for the run.
export HOME=$work/home
mkdir -p "$HOME" "$work/shots"
cd "$work/shots"
g() { timeout 60 gphoto2 --port "ptpip:127.0.0.1:$port" "$@"; }
current() { g --get-config "$1" | sed -n 's/^Current: //p'; }
size_of() { identify -regard-warnings -format '%w %h' "$1" 2> /dev/null; }
mean_of() { identify -regard-warnings -format '%[fx:mean]' "$1" 2> /dev/null; }

summary=$(g --summary) || fail "--summary"
grep -q '^Manufacturer: Canon Inc.$' <<< "$summary" || fail "summary without the manufacturer: $summary"
grep -q '^Model: Canon EOS 5D Mark IV$' <<< "$summary" || fail "summary without the model"
grep -q 'Canon EOS Capture' <<< "$summary" || fail "libgphoto2 did not take the EOS capture path"

# The booth's exposure as gphoto2 shows it, then set and read back.
[ "$(current aperture)" = 5.6 ] || fail "aperture is '$(current aperture)'"
[ "$(current shutterspeed)" = 1/125 ] || fail "shutterspeed is '$(current shutterspeed)'"
[ "$(current iso)" = 100 ] || fail "iso is '$(current iso)'"
for setting in iso=400 aperture=8 shutterspeed=1/60 whitebalance=Daylight; do
  g --set-config "$setting" > /dev/null || fail "--set-config $setting"
  [ "$(current "${setting%%=*}")" = "${setting#*=}" ] || fail "$setting reads back as '$(current "${setting%%=*}")'"
done
# The body itself holds them (its control channel answers with the property's value).
ask() {
  echo "$1" >&"${CAM[1]}"
  local answer
  read -r -t 10 -u "${CAM[0]}" answer || fail "no answer to '$1'"
  [ "${answer#ok "$1" }" != "$answer" ] || fail "'$1' answered '$answer'"
  echo "${answer#ok "$1" }"
}
[ "$(ask "value 0xD101")" = 56 ] || fail "the body's aperture is $(ask "value 0xD101"), not f/8 (0x38)"
[ "$(ask "value 0xD103")" = 88 ] || fail "the body's ISO is $(ask "value 0xD103"), not 400 (0x58)"
if g --set-config iso=123 > /dev/null 2>&1; then fail "an ISO the body does not have was taken"; fi
[ "$(current iso)" = 400 ] || fail "a refused ISO changed it to '$(current iso)'"

# A picture to the computer: the sensor's whole JPEG.
g --capture-image-and-download --filename computer.jpg > /dev/null || fail "--capture-image-and-download"
[ "$(size_of computer.jpg)" = "5184 3456" ] || fail "the picture is '$(size_of computer.jpg)', not a whole 5184 x 3456 JPEG"

# Live view (gphoto2 saves a frame as thumb_ and the name asked for): a
# frame, a brighter one at two stops more, a zoomed one on the face (lighter
# than the whole view), the lens driven while it runs.
g --set-config iso=100 > /dev/null || fail "--set-config iso=100"
g --capture-preview --filename frame100.jpg > /dev/null || fail "--capture-preview"
[ "$(size_of thumb_frame100.jpg)" = "1024 680" ] || fail "the frame is '$(size_of thumb_frame100.jpg)'"
g --set-config iso=400 --capture-preview --filename frame400.jpg > /dev/null || fail "--capture-preview at ISO 400"
awk -v a="$(mean_of thumb_frame100.jpg)" -v b="$(mean_of thumb_frame400.jpg)" 'BEGIN { exit !(b > a * 1.2) }' ||
  fail "ISO 400 did not brighten the frame ($(mean_of thumb_frame100.jpg) to $(mean_of thumb_frame400.jpg))"
g --set-config iso=100 --set-config viewfinder=1 --set-config "manualfocusdrive=Far 1" --set-config eoszoom=5 \
  --set-config eoszoomposition=2000,1300 --capture-preview --filename zoomed.jpg > /dev/null ||
  fail "zoom and focus in live view"
awk -v a="$(mean_of thumb_frame100.jpg)" -v b="$(mean_of thumb_zoomed.jpg)" 'BEGIN { exit !(b > a + 0.1) }' ||
  fail "the zoomed frame is not the face ($(mean_of thumb_frame100.jpg) to $(mean_of thumb_zoomed.jpg))"
[ "$(ask zoom)" = "5 2000 1300" ] || fail "the body's zoom is '$(ask zoom)'"

# A release the body answers busy brings nothing; the next one works, to the card.
control "busy 1"
if g --capture-image-and-download --filename busy.jpg > /dev/null 2>&1; then fail "a busy release brought a picture"; fi
[ ! -e busy.jpg ] || fail "a busy release left a file"
g --set-config capturetarget=1 > /dev/null || fail "--set-config capturetarget=1"
listing=$(g --capture-image-and-download --keep --filename card.jpg) || fail "a capture to the card"
grep -q '/store_00020001/DCIM/100CANON/IMG_' <<< "$listing" || fail "the picture is not on the card: $listing"
[ "$(size_of card.jpg)" = "5184 3456" ] || fail "the card's picture is '$(size_of card.jpg)'"
g -L | grep -q 'IMG_0002.JPG' || fail "the card does not list the picture"

echo "gphoto2 check passed on port $port (frame means: ISO 100 $(mean_of thumb_frame100.jpg), ISO 400 $(mean_of thumb_frame400.jpg), zoomed $(mean_of thumb_zoomed.jpg))"
