#!/usr/bin/env bash
# The Debian package installed and run:
#   package-run.sh <package.deb> <sulo_ptpip_camera> <sulo_sim_boards>
#   package-run.sh --build <build folder> <sulo_ptpip_camera> <sulo_sim_boards>
#     (--build: the package made from that build with CPack)
# dpkg installs it into a root of its own (its own admindir; the libraries come
# from this system). Then, under Xvfb, as a user whose folders are fresh:
#  - the real-device `sulo`, its configuration naming the simulated EOS body
#    over PTP/IP ([Camera] Port=ptpip:127.0.0.1:PORT), finds a board on the
#    machine's serial ports and then opens that camera. The board is a
#    simulated one (sulo_sim_boards) on a pseudo-terminal that a mount
#    namespace of the test's own shows as the serial port ttyS0: an empty
#    /sys/class/tty but for it, and its pseudo-terminal bound over /dev/ttyS0;
#  - the simulated booth `sulo-simulated` finds its simulated board and camera.
# Each is started by its desktop entry's Exec line. Exit 77 (skipped) without
# dpkg, Xvfb, the simulated devices' programs, root or a mount namespace.
set -euo pipefail
if [ -z "${SULO_PACKAGE_RUN_NAMESPACE:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "skipped: needs root for a mount namespace"; exit 77; }
  command -v unshare >/dev/null || { echo "skipped: unshare is missing"; exit 77; }
  SULO_PACKAGE_RUN_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAILED: $*"; [ -f "${log:-}" ] && tail -n 30 "$log"; exit 1; }

work=$(mktemp -d /tmp/sulo-package-XXXXXX)
xvfb_pid=""
sulo_pid=""
camera_pid=""
boards_pid=""
cleanup() {
  local status=$?
  set +e
  [ -n "$sulo_pid" ] && kill "$sulo_pid" 2>/dev/null && wait "$sulo_pid" 2>/dev/null
  [ -n "$camera_pid" ] && kill "$camera_pid" 2>/dev/null && wait "$camera_pid" 2>/dev/null
  [ -n "$boards_pid" ] && kill "$boards_pid" 2>/dev/null && wait "$boards_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

if [ "$1" = "--build" ]; then
  command -v cpack >/dev/null || skip "cpack is missing"
  cpack -G DEB --config "$2/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
  deb=$(ls "$work"/cpack/sulo_*.deb)
  shift 2
else
  deb=$1
  shift
fi
camera=$1
boards=$2
for tool in dpkg dpkg-deb Xvfb mount; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
[ -x "$camera" ] && [ -x "$boards" ] || skip "no $camera or $boards"
[ -c /dev/ttyS0 ] || skip "no /dev/ttyS0 to show the board as"

# What the package asks of the system: Debian's libgphoto2 and exiv2.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libgphoto2-6 libexiv2-27 libqt6widgets6; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# Installed by dpkg into a root of its own.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log="$work/dpkg.log" --force-depends --force-not-root --force-script-chrootless \
  -i "$deb" >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out"; fail "dpkg -i"; }
dpkg --root="$root" -s sulo | grep -q "^Status: install ok installed" || fail "dpkg does not hold sulo installed"
for file in usr/bin/sulo usr/bin/sulo-simulated; do
  [ -x "$root/$file" ] || fail "/$file is not installed"
done
applications="$root/usr/share/applications"
[ "$(sed -n 's/^Exec=//p' "$applications/org.sulo.Sulo.desktop")" = "sulo" ] || fail "Sulo's entry does not start sulo"
[ "$(sed -n 's/^Exec=//p' "$applications/org.sulo.Sulo.Simulated.desktop")" = "sulo-simulated" ] ||
  fail "the simulated booth's entry does not start sulo-simulated"
grep -q "^Name=Sulo (simulated booth" "$applications/org.sulo.Sulo.Simulated.desktop" ||
  fail "the simulated booth's entry does not say it is simulated"
dpkg --root="$root" -L sulo | grep -qx /usr/lib/udev/rules.d/70-sulo-board.rules || fail "no udev rule for the board"

# A display of its own.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=":$(cat "$work/display")"

home="$work/home"
configuration="$home/.config/sulo/sulo.configuration"
log="$home/.local/state/sulo/sulo.log"
wait_for() {  # wait_for <seconds> <command...>
  local limit=$(($1 * 10)); shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}
start() {  # start <desktop entry>: its Exec line, from / with a bare environment
  local exec_line
  exec_line=$(sed -n 's/^Exec=//p' "$applications/$1")
  env -i HOME="$home" USER="$(id -un)" DISPLAY="$display" PATH="$root/usr/bin:/usr/bin:/bin" \
    sh -c "cd / && exec $exec_line" >"$work/sulo.out" 2>&1 &
  sulo_pid=$!
}
stop() {
  kill "$sulo_pid" 2>/dev/null || true
  wait "$sulo_pid" 2>/dev/null || true
  sulo_pid=""
}

# The camera: the simulated EOS body on a free loopback port.
"$camera" 0 >"$work/camera.out" 2>&1 &
camera_pid=$!
wait_for 10 grep -qx ready "$work/camera.out" || fail "the camera did not start"
port=$(sed -n 's/^port //p' "$work/camera.out")
url="ptpip:127.0.0.1:$port"

# The board: a simulated one that answers the scan, shown as the machine's
# only serial port.
"$boards" "$work/board.journal" ttyS0=ack >"$work/boards.out" 2>&1 &
boards_pid=$!
wait_for 10 grep -qx ready "$work/boards.out" || fail "the simulated board did not start"
pty=$(sed -n 's/^ttyS0 //p' "$work/boards.out")
mkdir -p "$work/tty/ttyS0/device"
mount --bind "$work/tty" /sys/class/tty
mount --bind "$pty" /dev/ttyS0

# The operator's configuration names the network camera (the shipped settings
# and a [Camera] section); the first start keeps it.
mkdir -p "$(dirname "$configuration")"
cp "$root/usr/share/sulo/default.configuration" "$configuration"
printf '\n[Camera]\nPort=%s\n' "$url" >>"$configuration"

start org.sulo.Sulo.desktop
wait_for 60 grep -q "ScanComplete : True" "$log" 2>/dev/null || fail "sulo did not find the board on ttyS0"
wait_for 60 grep -q "gphoto2: opened .* on $url" "$log" || fail "sulo did not open the camera at $url"
grep -q "Configuration file : $configuration" "$log" || fail "sulo did not read the user's configuration"
kill -0 "$sulo_pid" 2>/dev/null || fail "sulo ended"
stop
grep -q "^Port=$url$" "$configuration" || fail "the configured port was lost"

# The simulated booth: its own board and camera, whatever the configuration says.
kill "$camera_pid"
wait "$camera_pid" 2>/dev/null || true
camera_pid=""
: >"$log"
start org.sulo.Sulo.Simulated.desktop
wait_for 60 grep -q "ScanComplete : True" "$log" || fail "sulo-simulated did not find its simulated board"
wait_for 30 grep -q "CameraIsConnect : True" "$log" || fail "sulo-simulated did not find its simulated camera"
grep -q "gphoto2:" "$log" && fail "sulo-simulated went to libgphoto2"
kill -0 "$sulo_pid" 2>/dev/null || fail "sulo-simulated ended"
stop
[ -z "$(find "$root/usr" -newer "$work/display" -print -quit)" ] || fail "something was written under /usr"
echo "passed: $deb"
