#!/usr/bin/env bash
# Sulo on Windows, checked on this machine.
#
# Cross-builds the whole program with the simulated camera for 64-bit Windows
# (Debian's mingw-w64, a static Qt for Windows, libjpeg-turbo and GoogleTest
# built for it) with every test program that Windows can run, and runs them
# under Wine on a virtual display. The controller boards are simulated on the
# Linux side (sulo_sim_boards) and mapped to COM ports of the Wine prefix, so
# the Windows programs reach them as they would a real board. The artwork is
# rendered into PNGs on the Linux side (sulo_render_artwork): the Qt for
# Windows has no Qt Svg. Then it makes the installer (NSIS) and installs and
# uninstalls it silently under Wine.
#
# The program on the camera maker's SDK, 64-bit and 32-bit, is built against
# the import library made from src/camera/EDSDK.def, with the simulated camera
# as a stand-in EDSDK.dll (and its companion EdsImage.dll), and run under Wine
# by scripts/windows-sdk-run.sh: live view, a shot saved (its EXIF and the
# booth's XMP record read back here with exiftool), a setting reaching the
# camera, a clean exit. The 64-bit one is also packed into an installer
# with the stand-in's DLLs, installed, started, started again with each DLL
# taken away, with the 32-bit EDSDK.dll and with a DLL lacking the SDK's calls
# in its place (the operator is told which file is to blame and why) and
# uninstalled; the 32-bit one's installer is installed in the 32-bit prefix,
# started and uninstalled. The 64-bit SDK build is configured once more with
# the stand-in's import library as the maker's EDSDK.lib (SULO_EDSDK_DIR) for
# the link check.
# The libraries and their tests are built for 32-bit Windows as a compile and
# link check. exiv2 of the 64-bit and 32-bit kits writes EXIF and XMP under
# Wine, read back by exiftool (scripts/windows-exiv2-check.sh).
#
# Ends with "N passed, M failed" (test cases, installer checks and the SDK
# runs' checks; a test program or run that gives no result counts as one
# failure) and fails when M is not 0.
#
# Build folders: build-win-host (the Linux tools), build-win64,
# build-win64-edsdk, build-win32, build-win32-edsdk, build-exiv2-x86_64,
# build-exiv2-i686; Qt, libjpeg-turbo and exiv2 for Windows come from
# scripts/windows-qt.sh's cache. SULO_JOBS sets the build's
# parallel jobs (default: 2).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${SULO_JOBS:-2}
host=$root/build-win-host
win64=$root/build-win64
win64edsdk=$root/build-win64-edsdk
win32=$root/build-win32
win32edsdk=$root/build-win32-edsdk

# --- packages -------------------------------------------------------------
packages=(
  build-essential cmake pkg-config libgtest-dev googletest libjpeg62-turbo-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64 wine32:i386 nsis xvfb xauth xdotool xclip imagemagick libimage-exiftool-perl python3
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  # The 32-bit program runs under wine32, a package of the i386 architecture.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then $SUDO dpkg --add-architecture i386; fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The screens' tests and the program draw on a display: a virtual one.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
started=$(date +%s)
elapsed() { echo "$(($(date +%s) - started))s"; }

# One run at a time in this tree: a second one would build into the same
# folders and share the Wine prefixes, and each would spoil the other's
# builds, installers and results. The lock names the running check's process.
lock=$win64/windows-check.pid
mkdir -p "$win64"
until (set -C; echo $$ > "$lock") 2> /dev/null; do
  holder=$(cat "$lock" 2> /dev/null || true)
  if [ -n "$holder" ] && kill -0 "$holder" 2> /dev/null; then
    echo "Another scripts/windows-check.sh (process $holder) is running in this tree: start this one when it has ended."
    exit 1
  fi
  rm -f "$lock"  # left by a run that ended without removing it
done
trap 'rm -f "$lock"' EXIT

# --- Qt, libjpeg-turbo and exiv2 for Windows -------------------------------
# One folder holding qt/, jpeg/ and exiv2/ for ARCH. scripts/windows-qt.sh
# makes and caches it; without that script the ready 64-bit Qt of the shared
# toolchains is unpacked and libjpeg-turbo and exiv2 built from Debian's
# source packages.
windows_kit() {
  "$root/scripts/windows-qt.sh" "$@"
}
# Exports what a configure step needs to find KIT's libraries: the folders
# searched like the compiler's own, and pkg-config's files (libjpeg-turbo's,
# exiv2's and expat's). For a subshell: the Linux tools must not see them.
use_kit() {
  export SULO_WINDOWS_PREFIXES="$1/qt;$1/jpeg;$1/exiv2"
  export PKG_CONFIG_LIBDIR="$1/jpeg/lib/pkgconfig:$1/exiv2/lib/pkgconfig"
}

# The compiler cache, where the machine has one: CI's fresh clone then reuses
# what an earlier check on this machine compiled.
if command -v ccache > /dev/null 2>&1; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
fi

# --- builds ---------------------------------------------------------------
echo "== Linux tools"
mkdir -p "$host" "$win64" "$win32"
cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release -DSULO_BUILD_UI=OFF -DSULO_BUILD_BENCH=OFF > "$host/configure.log"
cmake --build "$host" -j "$jobs" --target sulo_sim_boards sulo_sim_pictures sulo_render_artwork
# Written afresh: the build without a JPEG library takes in every picture of
# the folder, so none of an older simulator may be left in it.
pictures=$host/sim-pictures
rm -rf "$pictures"
"$host/src/simulator/camera/sulo_sim_pictures" "$pictures"
artwork=$host/artwork
"$host/src/artwork/sulo_render_artwork" "$artwork" resources/*.qrc 2> /dev/null

# A build for ARCH in DIR: the whole program with Qt from KIT, or the core
# alone when KIT is empty.
windows_build() {
  local dir=$1 arch=$2 kit=$3
  shift 3
  # Further arguments: configure options, then --target and the targets.
  local extra=() targets=()
  while [ $# -gt 0 ] && [ "$1" != --target ]; do extra+=("$1"); shift; done
  [ $# -gt 0 ] && shift && targets=(--target "$@")
  local args=(-DCMAKE_BUILD_TYPE=Debug -DSULO_BUILD_BENCH=OFF -DSULO_SIM_PICTURES_DIR="$pictures") toolchain
  if [ -n "$kit" ]; then
    toolchain=$kit/qt/lib/cmake/Qt6/qt.toolchain.cmake
    args+=(-DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake"
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DSULO_ARTWORK_DIR="$artwork")
  else
    toolchain=$root/cmake/mingw-w64-$arch.cmake
    args+=(-DSULO_BUILD_UI=OFF)
  fi
  args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" "${extra[@]}")
  # A folder configured for another toolchain starts afresh.
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q "^CMAKE_TOOLCHAIN_FILE:[A-Z]*=$toolchain\$" "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  (
    if [ -n "$kit" ]; then use_kit "$kit"; fi
    mkdir -p "$dir"
    cmake -S . -B "$dir" "${args[@]}" > "$dir/configure.log"
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
  )
}

# The booth's program on the maker's camera SDK, with the stand-in DLLs the
# run needs (and the check that links every call the camera library makes).
sdk_targets=(--target sulo sulo_edsdk_standin sulo_edsdk_link_check)
echo "== Qt, libjpeg-turbo and exiv2 for 64-bit Windows ($(elapsed))"
kit64=$(windows_kit x86_64)
echo "== Windows x86_64 ($(elapsed))"
windows_build "$win64" x86_64 "$kit64"
echo "== Windows x86_64 on the camera SDK ($(elapsed))"
windows_build "$win64edsdk" x86_64 "$kit64" -DSULO_CAMERA=EDSDK -DSULO_EDSDK_STANDIN=ON "${sdk_targets[@]}"
echo "== Windows i686 ($(elapsed))"
# The core and its tests (compiled and linked, not run), and the program on
# the camera SDK. The 32-bit Qt is never built here (an hour): it comes from
# the cache or the shared toolchains' archive.
windows_build "$win32" i686 ""
echo "32-bit Windows: $(find "$win32/tests" -name '*_tests.exe' | wc -l) test programs compiled and linked (not run)"
if kit32=$(windows_kit i686 --cached-only); then
  echo "== Windows i686 on the camera SDK ($(elapsed))"
  windows_build "$win32edsdk" i686 "$kit32" -DSULO_CAMERA=EDSDK -DSULO_EDSDK_STANDIN=ON "${sdk_targets[@]}"
else
  kit32=""
  echo "No 32-bit Qt for Windows (scripts/windows-qt.sh i686 builds it, about an hour): the 32-bit program is not built"
fi
echo "== builds done ($(elapsed))"

# --- Wine, with the boards on COM ports -------------------------------------
# 64-bit programs run under wine64: once wine32 is installed, plain wine (and
# winepath, wineboot) start the 32-bit loader, which cannot use this prefix.
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$win64/wine
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, and no debugger for a program that
# crashes: it ends at once (and counts as failed) instead of waiting for one.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== Wine prefix"
  "$wine64" wineboot --init > /dev/null 2>&1
  wineserver --wait
fi

journal=$win64/board-journal.txt
boards=$win64/boards.txt
rm -f "$journal" "$boards"
board_pid=""
cleanup() {
  if [ -n "$board_pid" ]; then kill "$board_pid" 2> /dev/null || true; fi
  wineserver --kill > /dev/null 2>&1 || true
  rm -f "$lock"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
# A silent port sorts before the board's, which ends the scan; the short
# answer sorts after it and serves the read test.
board_spec=(COM11=silent COM12=ack COM13=shortack)
# The boards the screens' tests bring are made on demand by the same program
# (--control): each on a COM port of its own, mapped in the prefix's
# dosdevices folder, which Wine reads when a port is opened.
"$host/src/simulator/board/sulo_sim_boards" --control "$WINEPREFIX/dosdevices" "$journal" "${board_spec[@]}" \
  > "$boards" &
board_pid=$!
for _ in $(seq 100); do grep -q '^ready$' "$boards" 2> /dev/null && break; sleep 0.1; done
grep -q '^ready$' "$boards" || { echo "the simulated boards did not start"; exit 1; }
while read -r name device; do
  [ "$name" = ready ] && break
  if [ "$name" = control ]; then
    SULO_TEST_BOARD_SERVER=$device
    continue
  fi
  # Wine maps a COM port to a device of ours this way, and lists it in the
  # serial-device map as well.
  "$wine64" reg add 'HKLM\Software\Wine\Ports' /v "$name" /t REG_SZ /d "$device" /f > /dev/null 2>&1
done < "$boards"
# The port devices are made when the prefix starts.
wineserver --kill > /dev/null 2>&1 || true
wineserver --wait > /dev/null 2>&1 || true
SULO_TEST_BOARDS=$(IFS=,; echo "${board_spec[*]}")
export SULO_TEST_BOARDS SULO_TEST_BOARD_SERVER
SULO_TEST_BOARD_JOURNAL=$("$wine64" winepath -w "$journal" 2> /dev/null)
export SULO_TEST_BOARD_JOURNAL

# --- the tests ------------------------------------------------------------
passed=0
failed=0
skipped=0
results=$win64/results
rm -rf "$results"
mkdir -p "$results"
# Runs a test program and counts its cases: PROGRAM NAME [gtest arguments].
# The environment given before the call reaches Wine (LC_ALL picks the
# system's ANSI code page there).
run_tests() {
  local program=$1 name=$2
  shift 2
  local xml=$results/$name.xml log=$results/$name.log start status=0 seconds
  start=$(date +%s)
  timeout 900 "$wine64" "$program" --gtest_output="xml:$("$wine64" winepath -w "$xml" 2> /dev/null)" "$@" > "$log" 2>&1 || status=$?
  seconds=$(($(date +%s) - start))
  if [ -f "$xml" ]; then
    # The totals of the <testsuites> element.
    local summary tests failures errors skips bad
    summary=$(grep -m1 '<testsuites ' "$xml")
    tests=$(sed -n 's/.* tests="\([0-9]*\)".*/\1/p' <<< "$summary")
    failures=$(sed -n 's/.* failures="\([0-9]*\)".*/\1/p' <<< "$summary")
    errors=$(sed -n 's/.* errors="\([0-9]*\)".*/\1/p' <<< "$summary")
    skips=$(grep -c '<skipped' "$xml" || true)
    bad=$((failures + errors))
    passed=$((passed + tests - bad - skips))
    failed=$((failed + bad))
    skipped=$((skipped + skips))
    printf '%-28s %3d passed, %d failed, %d skipped (%ds)\n' "$name" $((tests - bad - skips)) "$bad" "$skips" "$seconds"
    if [ "$bad" -gt 0 ] || [ "$status" -ne 0 ]; then grep -E '^\[  FAILED  \]|Failure' "$log" | sort -u | sed 's/^/    /' || true; fi
    # A skip's message is its place, a line break, then its reason.
    sed -n 's/.*<skipped message="[^"]*&#x0A;\([^"]*\)".*/    skipped: \1/p' "$xml" | sort -u || true
  else
    failed=$((failed + 1))
    printf '%-28s no result (exit %d after %ds); its output:\n' "$name" "$status" "$seconds"
    tail -20 "$log" | sed 's/^/    /'
  fi
}
while read -r program; do
  run_tests "$program" "$(basename "$program" .exe)"
done < <(find "$win64/tests" -name '*_tests.exe' | sort)
# The configuration file's encodings once more on a Korean system, whose
# profile functions write CP949: Wine takes its ANSI code page from the
# locale it is started in. The Korean case must run there, not skip.
wineserver --kill > /dev/null 2>&1 || true
wineserver --wait > /dev/null 2>&1 || true
LC_ALL=ko_KR.UTF-8 LANG=ko_KR.UTF-8 run_tests "$win64/tests/configuration/configuration_tests.exe" \
  configuration_tests-ko --gtest_filter='Profile*'
if ! grep 'name="KoreanSystemsFileOfCp949Bytes"' "$results/configuration_tests-ko.xml" 2> /dev/null |
  grep -q 'result="completed"'; then
  failed=$((failed + 1))
  echo "    the Korean system's case did not run on a Korean system (Wine's code page is not 949)"
fi
wineserver --kill > /dev/null 2>&1 || true
wineserver --wait > /dev/null 2>&1 || true

# What of the Linux build's tests Windows does not get, named so that nothing
# goes missing unnoticed.
echo "Not built for Windows: the single-instance tests of app_tests that start a second instance with fork()" \
  "(ShellTest.cpp; platform_instance_tests covers the lock there)"
echo "== tests done ($(elapsed))"

# --- the installer ------------------------------------------------------------
# Made from the stripped program, installed silently into Program Files of the
# prefix and uninstalled again: the program and its entries go, the
# configuration, the log and the pictures stay.
check() {
  if eval "$2"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "    check failed: $1"
  fi
}
echo "== installer"
package=$win64/package
rm -rf "$package" && mkdir -p "$package"
x86_64-w64-mingw32-strip -o "$package/sulo.exe" "$win64/src/app/sulo.exe"
version=$(sed -n 's/^project(Sulo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
installer=$win64/sulo-setup-$version.exe
makensis -V2 -DSULO_EXE="$package/sulo.exe" -DSULO_CONFIGURATION="$root/resources/default.configuration" \
  -DSULO_VERSION="$version" -DOUTFILE="$installer" packaging/windows/sulo.nsi
programs=$("$wine64" winepath -u 'C:\Program Files' 2> /dev/null)
installed=$programs/Sulo
menu=$("$wine64" winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs' 2> /dev/null)
# The installer writes the 64-bit registry view; reg.exe reads the 32-bit one
# unless told.
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sulo'
rm -rf "$installed"
"$wine64" "$installer" /S > /dev/null 2>&1
wineserver --wait
check "sulo.exe installed" '[ -f "$installed/sulo.exe" ]'
check "shipped configuration installed" 'cmp -s "$installed/sulo.configuration" resources/default.configuration'
check "uninstaller installed" '[ -f "$installed/uninstall.exe" ]'
check "Start-menu entry" '[ -f "$menu/Sulo.lnk" ]'
check "Add/Remove Programs entry" '"$wine64" reg query "$key" /reg:64 /v UninstallString 2> /dev/null | grep -q uninstall.exe'
# Program Files as the operator has it, not writable: the first start keeps
# the configuration and the log in the user's Local AppData, the shipped
# configuration copied there.
local_appdata=$("$wine64" winepath -u "$("$wine64" cmd /c 'echo %LOCALAPPDATA%' 2> /dev/null | tr -d '\r')" 2> /dev/null)
rm -rf "$local_appdata/Sulo"
chmod a-w "$installed"
(cd "$installed" && timeout 60 "$wine64" ./sulo.exe > /dev/null 2>&1) &
sulo_run=$!
for _ in $(seq 120); do [ -f "$local_appdata/Sulo/sulo.log" ] && break; sleep 0.5; done
sleep 2
kill "$sulo_run" 2> /dev/null || true
wineserver --kill > /dev/null 2>&1 || true
wait "$sulo_run" 2> /dev/null || true
chmod u+w "$installed"
check "read-only Program Files: configuration copied to Local AppData" \
  'cmp -s "$local_appdata/Sulo/sulo.configuration" resources/default.configuration'
check "read-only Program Files: log in Local AppData, none beside the program" \
  '[ -f "$local_appdata/Sulo/sulo.log" ] && [ ! -f "$installed/sulo.log" ]'
# What the booth leaves beside the program while it runs.
echo "log" > "$installed/sulo.log"
echo "changed" >> "$installed/sulo.configuration"
# The uninstaller copies itself away and waits for nothing: wait for it.
"$wine64" "$installed/uninstall.exe" /S > /dev/null 2>&1
for _ in $(seq 100); do [ -f "$installed/uninstall.exe" ] || break; sleep 0.2; done
wineserver --wait
check "program removed" '[ ! -f "$installed/sulo.exe" ] && [ ! -f "$installed/uninstall.exe" ]'
check "configuration and log kept" 'grep -q changed "$installed/sulo.configuration" && [ -f "$installed/sulo.log" ]'
check "Start-menu entry removed" '[ ! -f "$menu/Sulo.lnk" ]'
check "Add/Remove Programs entry removed" '! "$wine64" reg query "$key" /reg:64 > /dev/null 2>&1'
printf 'installer: %s (%s bytes), sulo.exe %s bytes\n' "$(basename "$installer")" "$(stat -c %s "$installer")" \
  "$(stat -c %s "$package/sulo.exe")"

# --- the program on the camera SDK ---------------------------------------------
# Each architecture's run counts its checks; a run that gives no count is one
# failure.
sdk_run() {
  local arch=$1 log=$2 line
  echo "== the $arch program on the camera SDK under Wine ($(elapsed))"
  "$root/scripts/windows-sdk-run.sh" "$arch" > "$log" 2>&1 || true
  sed 's/^/    /' "$log"
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    passed=$((passed + $(cut -d' ' -f1 <<< "$line")))
    failed=$((failed + $(cut -d' ' -f3 <<< "$line")))
  else
    failed=$((failed + 1))
    echo "    the $arch run gave no result"
  fi
}
sdk_run x86_64 "$win64edsdk/sdk-run.log"
if [ -n "$kit32" ]; then
  sdk_run i686 "$win32edsdk/sdk-run.log"
else
  failed=$((failed + 1))
  echo "    the i686 run: no 32-bit program (no 32-bit Qt)"
fi

# exiv2 of both kits: a program writing EXIF and XMP with it under Wine, read
# back by exiftool (scripts/windows-exiv2-check.sh, one pass or fail per check).
echo "== exiv2 under Wine ($(elapsed))"
exiv2_log=$win64/exiv2-check.log
"$root/scripts/windows-exiv2-check.sh" > "$exiv2_log" 2>&1 || true
sed 's/^/    /' "$exiv2_log"
exiv2_line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$exiv2_log" | tail -n 1 || true)
if [ -n "$exiv2_line" ]; then
  passed=$((passed + $(cut -d' ' -f1 <<< "$exiv2_line")))
  failed=$((failed + $(cut -d' ' -f3 <<< "$exiv2_line")))
else
  failed=$((failed + 1))
  echo "    the exiv2 check gave no result"
fi

# The 64-bit installer of the SDK build, with the stand-in's DLLs in the place
# of the maker's (the build's list of them, sulo-sdk-dlls.nsh): installed into
# the test prefix (the boards of the tests on COM11 to COM13), started,
# started with each DLL taken away, with a DLL of the other processor kind and
# with one lacking the SDK's calls, uninstalled.
echo "== installer on the camera SDK ($(elapsed))"
# Makes the SDK build's installer of BUILD with the strip of ARCH: its path.
sdk_installer() {
  local build=$1 arch=$2
  shift 2
  mkdir -p "$build/package"
  "$arch-w64-mingw32-strip" -o "$build/package/sulo.exe" "$build/src/app/sulo.exe"
  makensis -V2 -DSULO_EXE="$build/package/sulo.exe" -DSULO_CONFIGURATION="$root/resources/default.configuration" \
    -DSULO_VERSION="$version" -DSULO_EDSDK_DLL_LIST="$build/sulo-sdk-dlls.nsh" \
    -DOUTFILE="$build/sulo-sdk-setup-$version.exe" "$@" packaging/windows/sulo.nsi > /dev/null
  echo "$build/sulo-sdk-setup-$version.exe"
}
standin64=$win64edsdk/src/simulator/camera
standin32=$win32edsdk/src/simulator/camera
installer64=$(sdk_installer "$win64edsdk" x86_64)
"$wine64" "$installer64" /S > /dev/null 2>&1
wineserver --wait
check "SDK installer: sulo.exe with EDSDK.dll and EdsImage.dll beside it" \
  'cmp -s "$installed/EDSDK.dll" "$standin64/EDSDK.dll" && cmp -s "$installed/EdsImage.dll" "$standin64/EdsImage.dll" &&
   cmp -s "$installed/sulo.exe" "$win64edsdk/package/sulo.exe"'
# The installed program opens the camera through the installed DLL: the
# stand-in's journal gets the first property of the session (SaveTo).
sdk_journal=$win64edsdk/installed-journal.txt
rm -f "$sdk_journal"
window_named() { xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n 1 || true; }
(cd "$installed" && SULO_STANDIN_JOURNAL=$("$wine64" winepath -w "$sdk_journal" 2> /dev/null) \
  timeout 120 "$wine64" ./sulo.exe > /dev/null 2>&1) &
sulo_run=$!
for _ in $(seq 120); do grep -q '^SetPropertyData 0x0000000B ' "$sdk_journal" 2> /dev/null && break; sleep 0.5; done
check "SDK installer: the installed program starts and opens the camera through EDSDK.dll" \
  '[ -n "$(window_named "^Form1\$")" ] && grep -q "^SetPropertyData 0x0000000B 0 4 0x00000002 -> 0x00000000\$" "$sdk_journal"'
kill "$sulo_run" 2> /dev/null || true
wineserver --kill > /dev/null 2>&1 || true
wait "$sulo_run" 2> /dev/null || true
# The installed program started with its folder as the caller left it: the
# operator must be told LINE (one line of the message box's text, copied from
# it with Ctrl+C) and the program must end with exit code 1 once the box is
# closed, without its window and without a crash.
refused_start() {
  local line=$1 box="" status=$win64edsdk/refused-status.txt text=$win64edsdk/refused-text.txt
  rm -f "$status" "$text"
  (cd "$installed" && { timeout 120 "$wine64" ./sulo.exe > /dev/null 2>&1; echo $? > "$status"; }) &
  for _ in $(seq 120); do
    box=$(window_named '^Sulo$')
    [ -n "$box" ] && break
    sleep 0.5
  done
  if [ -n "$box" ]; then
    sleep 1
    xdotool windowactivate --sync "$box" > /dev/null 2>&1 || true
    xdotool key --window "$box" ctrl+c > /dev/null 2>&1 || true
    sleep 1
    xclip -o -selection clipboard 2> /dev/null | tr -d '\r' > "$text" || true
    [ -z "$(window_named '^Form1$')" ] || echo "main window" >> "$text"
    xdotool key --window "$box" Return > /dev/null 2>&1 || true
  fi
  for _ in $(seq 60); do [ -f "$status" ] && break; sleep 0.5; done
  wineserver --kill > /dev/null 2>&1 || true
  sed 's/^/      /' "$text" 2> /dev/null | grep . || true
  grep -qxF "$line" "$text" 2> /dev/null && ! grep -q "main window" "$text" && [ "$(cat "$status" 2> /dev/null)" = 1 ]
}
# DLL taken away for the start.
missing_dll() {
  local dll=$1 result=0
  mv "$installed/$dll" "$win64edsdk/$dll.away"
  refused_start "$dll: 파일이 없습니다." || result=1
  mv "$win64edsdk/$dll.away" "$installed/$dll"
  return $result
}
# FILE put in the place of the installed EDSDK.dll for the start.
other_edsdk() {
  local file=$1 line=$2 result=0
  mv "$installed/EDSDK.dll" "$win64edsdk/EDSDK.dll.away"
  cp "$file" "$installed/EDSDK.dll"
  refused_start "$line" || result=1
  mv "$win64edsdk/EDSDK.dll.away" "$installed/EDSDK.dll"
  return $result
}
check "SDK without EDSDK.dll: the operator is told it is missing, the program ends (exit code 1)" 'missing_dll EDSDK.dll'
check "SDK without EdsImage.dll: the operator is told it is missing, the program ends (exit code 1)" \
  'missing_dll EdsImage.dll'
if [ -f "$standin32/EDSDK.dll" ]; then
  check "SDK with the 32-bit EDSDK.dll beside the 64-bit program: named as the other kind's, exit code 1" \
    'other_edsdk "$standin32/EDSDK.dll" "EDSDK.dll: 이 Sulo 와 맞지 않는 파일입니다. 64비트용 카메라 SDK 의 파일이 필요합니다."'
else
  failed=$((failed + 1))
  echo "    check failed: no 32-bit stand-in EDSDK.dll for the other processor kind's start (no 32-bit Qt)"
fi
# A DLL that loads but has none of the SDK's calls (the companion, exporting
# its own): the calls it lacks, the first three named.
check "SDK with an EDSDK.dll lacking the SDK's calls: named as a version Sulo cannot use, exit code 1" \
  'other_edsdk "$standin64/EdsImage.dll" "EDSDK.dll: 이 Sulo 가 쓸 수 없는 버전의 카메라 SDK 파일입니다. 없는 함수: EdsInitializeSDK, EdsTerminateSDK, EdsGetCameraList, …"'
# A DLL someone else put in the folder is not the uninstaller's to take.
echo "not the SDK's" > "$installed/Other.dll"
"$wine64" "$installed/uninstall.exe" /S > /dev/null 2>&1
for _ in $(seq 100); do [ -f "$installed/uninstall.exe" ] || break; sleep 0.2; done
wineserver --wait
check "SDK uninstaller: the program and the SDK's DLLs removed, another DLL in the folder kept" \
  '[ ! -f "$installed/sulo.exe" ] && [ ! -f "$installed/EDSDK.dll" ] && [ ! -f "$installed/EdsImage.dll" ] &&
   [ -f "$installed/Other.dll" ]'
rm -f "$installed/Other.dll"
wineserver --kill > /dev/null 2>&1 || true

# The 32-bit installer of the 32-bit SDK build, in the 32-bit prefix that
# scripts/windows-sdk-run.sh i686 made, with a board of its own on COM3 (the
# camera is opened once the board has answered the scan): installed,
# started, uninstalled.
echo "== 32-bit installer on the camera SDK ($(elapsed))"
if [ -n "$kit32" ] && [ -f "$win32edsdk/wine/system.reg" ]; then
  (
    export WINEPREFIX=$win32edsdk/wine WINEARCH=win32
    wine32=/usr/lib/wine/wine
    installer32=$(sdk_installer "$win32edsdk" i686 -DSULO_32BIT)
    installed32=$("$wine32" winepath -u 'C:\Program Files\Sulo' 2> /dev/null)
    board32_listing=$win32edsdk/installed-boards.txt
    rm -f "$board32_listing"
    "$host/src/simulator/board/sulo_sim_boards" "$win32edsdk/installed-board-journal.txt" COM3=ack \
      > "$board32_listing" &
    board32_pid=$!
    trap 'kill "$board32_pid" 2> /dev/null || true; wineserver --kill > /dev/null 2>&1 || true' EXIT
    for _ in $(seq 100); do grep -q '^ready$' "$board32_listing" 2> /dev/null && break; sleep 0.1; done
    read -r _ device < "$board32_listing" || true
    "$wine32" reg add 'HKLM\Software\Wine\Ports' /v COM3 /t REG_SZ /d "$device" /f > /dev/null 2>&1
    wineserver --kill > /dev/null 2>&1 || true
    wineserver --wait > /dev/null 2>&1 || true
    rm -rf "$installed32"
    "$wine32" "$installer32" /S > /dev/null 2>&1
    wineserver --wait
    result() { if eval "$2"; then echo "pass"; else echo "fail $1"; fi; }
    result "32-bit SDK installer: sulo.exe with the 32-bit EDSDK.dll and EdsImage.dll beside it" \
      'cmp -s "$installed32/EDSDK.dll" "$standin32/EDSDK.dll" && cmp -s "$installed32/EdsImage.dll" "$standin32/EdsImage.dll" &&
       cmp -s "$installed32/sulo.exe" "$win32edsdk/package/sulo.exe"'
    journal32=$win32edsdk/installed-journal.txt
    rm -f "$journal32"
    (cd "$installed32" && SULO_STANDIN_JOURNAL=$("$wine32" winepath -w "$journal32" 2> /dev/null) \
      timeout 180 "$wine32" ./sulo.exe > /dev/null 2>&1) &
    sulo32=$!
    for _ in $(seq 240); do grep -q '^SetPropertyData 0x0000000B ' "$journal32" 2> /dev/null && break; sleep 0.5; done
    result "32-bit SDK installer: the installed program starts and opens the camera through EDSDK.dll" \
      '[ -n "$(window_named "^Form1\$")" ] && grep -q "^SetPropertyData 0x0000000B 0 4 0x00000002 -> 0x00000000\$" "$journal32"'
    kill "$sulo32" 2> /dev/null || true
    wineserver --kill > /dev/null 2>&1 || true
    wait "$sulo32" 2> /dev/null || true
    "$wine32" "$installed32/uninstall.exe" /S > /dev/null 2>&1
    for _ in $(seq 100); do [ -f "$installed32/uninstall.exe" ] || break; sleep 0.2; done
    wineserver --wait
    result "32-bit SDK uninstaller: the program and the SDK's DLLs removed" \
      '[ ! -f "$installed32/sulo.exe" ] && [ ! -f "$installed32/EDSDK.dll" ] && [ ! -f "$installed32/EdsImage.dll" ]'
  ) > "$win32edsdk/installer-checks.txt" 2>&1 || true
  while read -r verdict name; do
    case $verdict in
      pass) passed=$((passed + 1)) ;;
      fail) failed=$((failed + 1)); echo "    check failed: $name" ;;
    esac
  done < "$win32edsdk/installer-checks.txt"
  if [ "$(grep -cE '^(pass|fail)' "$win32edsdk/installer-checks.txt")" -ne 3 ]; then
    failed=$((failed + 1))
    echo "    the 32-bit installer's checks did not all run:"
    sed 's/^/      /' "$win32edsdk/installer-checks.txt"
  fi
else
  failed=$((failed + 1))
  echo "    check failed: no 32-bit SDK program or prefix for its installer (no 32-bit Qt, or the i686 run made none)"
fi

# The maker's import library linked where only it resolves the SDK's calls:
# the SDK build configured once more with SULO_EDSDK_DIR, the folder holding
# the stand-in's import library as EDSDK.lib (64-bit: the same plain names the
# maker's library has). sulo_edsdk_link_check must link against it, taking
# EDSDK.dll at load, while sulo.exe keeps its delayed import; then the build
# goes back to the import library made from EDSDK.def.
echo "== the maker's import library in the SDK build ($(elapsed))"
maker_lib=$win64edsdk/maker-lib
rm -rf "$maker_lib" && mkdir -p "$maker_lib"
cp "$standin64/libEDSDK.dll.a" "$maker_lib/EDSDK.lib" 2> /dev/null || true
maker_lib_link() {
  local status=0
  rm -f "$win64edsdk/src/camera/sulo_edsdk_link_check.exe"
  (
    use_kit "$kit64"
    cmake -S . -B "$win64edsdk" -DSULO_EDSDK_DIR="$maker_lib" > "$win64edsdk/maker-lib.log" 2>&1 &&
      cmake --build "$win64edsdk" -j "$jobs" --target sulo_edsdk_link_check sulo >> "$win64edsdk/maker-lib.log" 2>&1
  ) || status=1
  [ "$status" -eq 0 ] || tail -20 "$win64edsdk/maker-lib.log" | sed 's/^/      /'
  local check_imports program_imports
  check_imports=$(x86_64-w64-mingw32-objdump -p "$win64edsdk/src/camera/sulo_edsdk_link_check.exe" 2> /dev/null) || status=1
  program_imports=$(x86_64-w64-mingw32-objdump -p "$win64edsdk/src/app/sulo.exe" 2> /dev/null) || status=1
  grep -q 'DLL Name: EDSDK.dll' <<< "$check_imports" || status=1
  grep -q 'DLL Name: KERNEL32.dll' <<< "$program_imports" && ! grep -qi 'DLL Name: EDSDK.dll' <<< "$program_imports" ||
    status=1
  (
    use_kit "$kit64"
    cmake -S . -B "$win64edsdk" -DSULO_EDSDK_DIR= > /dev/null 2>&1 &&
      cmake --build "$win64edsdk" -j "$jobs" --target sulo_edsdk_link_check sulo > /dev/null 2>&1
  ) || status=1
  return $status
}
check "SULO_EDSDK_DIR: the link check links the maker's EDSDK.lib, sulo.exe still imports EDSDK.dll delayed" \
  maker_lib_link
echo "== done ($(elapsed))"

echo "$skipped skipped"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
