#!/usr/bin/env bash
# exiv2 of the Windows kits, checked under Wine.
#
#   scripts/windows-exiv2-check.sh [x86_64|i686 ...]     (default: both)
#
# For each architecture, tests/windows-exiv2's program is cross-built against
# scripts/windows-qt.sh's kit (exiv2 and TurboJPEG found through their
# pkg-config files by CMake's pkg_check_modules, as the picture library finds
# them) and run under Wine in a prefix of its own: wine64 for 64-bit, the
# 32-bit loader in a WINEARCH=win32 prefix for 32-bit. It writes two JPEGs
# with EXIF and XMP of the booth's namespace from two threads; exiftool then
# reads them on the Linux side.
#
# Checks, each one pass or fail, per architecture:
# - the program builds, and imports no DLL but Windows' own (the static
#   exiv2, expat, TurboJPEG and the GCC runtime are linked in);
# - under Wine it ends with exit code 0 (what it wrote, read back with exiv2,
#   and its XMP lock function used);
# - exiftool reads Orientation 1 and Make "Sulo" (IFD0) and Mode "Sulo"
#   (XMP-sulo) from sulo.jpg, and Mode "사진" from korean.jpg.
#
# The kit is taken from the cache (--cached-only: Qt is never built here);
# its exiv2 is built when missing. Build folders: build-exiv2-ARCH.
# Ends with "N passed, M failed" and fails when M is not 0.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${SULO_JOBS:-2}
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(x86_64 i686)

missing=()
command -v exiftool > /dev/null || missing+=(libimage-exiftool-perl)
command -v python3 > /dev/null || missing+=(python3)
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]} (scripts/windows-check.sh installs them)" >&2
  exit 1
fi

export WINEDEBUG=-all
# No Mono or Gecko installer prompts, and no debugger for a program that
# crashes: it ends at once instead of waiting for one.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

passed=0
failed=0
check() {
  if eval "$2"; then
    passed=$((passed + 1))
    echo "pass: $1"
  else
    failed=$((failed + 1))
    echo "FAIL: $1"
  fi
}

# The value of TAG (group:name) in exiftool's JSON of FILE.
exif_value() {
  exiftool -a -G1 -j "$1" 2> /dev/null |
    python3 -c 'import json, sys; print(json.load(sys.stdin)[0].get(sys.argv[1], ""))' "$2"
}

for arch in "${arches[@]}"; do
  case $arch in
    x86_64) loader=$(command -v wine64 || echo /usr/lib/wine/wine64) wine_arch=win64 ;;
    # Once wine32 is installed plain wine is the 32-bit loader.
    i686) loader=/usr/lib/wine/wine wine_arch=win32 ;;
    *) echo "usage: $0 [x86_64|i686 ...]" >&2; exit 2 ;;
  esac
  echo "== $arch"
  build=$root/build-exiv2-$arch
  program=$build/exiv2_check.exe
  if ! kit=$("$root/scripts/windows-qt.sh" "$arch" --cached-only); then
    failed=$((failed + 1))
    echo "FAIL: $arch: no kit in the cache (scripts/windows-qt.sh $arch)"
    continue
  fi
  rm -f "$program"
  (
    export SULO_WINDOWS_PREFIXES="$kit/jpeg;$kit/exiv2" PKG_CONFIG_LIBDIR="$kit/jpeg/lib/pkgconfig:$kit/exiv2/lib/pkgconfig"
    mkdir -p "$build"
    cmake -S tests/windows-exiv2 -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" > "$build/configure.log" &&
      cmake --build "$build" -j "$jobs" > "$build/build.log" 2>&1
  ) || tail -20 "$build/build.log" 2> /dev/null || true
  check "$arch: exiv2_check.exe built" '[ -f "$program" ]'
  [ -f "$program" ] || continue
  dlls=$("$arch-w64-mingw32-objdump" -p "$program" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  echo "   imports: $(tr '\n' ' ' <<< "$dlls")"
  check "$arch: imports only Windows' own DLLs" \
    '! grep -qE "^(lib.*|.*expat.*|.*exiv2.*|.*turbojpeg.*|.*pthread.*|.*stdc\+\+.*|.*gcc.*)\.dll$" <<< "$dlls"'

  export WINEPREFIX=$build/wine WINEARCH=$wine_arch
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$loader" wineboot --init > /dev/null 2>&1 || true
    wineserver --wait || true
  fi
  out=$build/out
  rm -rf "$out" && mkdir -p "$out"
  status=0
  (cd "$build" && timeout 120 "$loader" ./exiv2_check.exe "$("$loader" winepath -w "$out" 2> /dev/null)") \
    > "$build/run.log" 2>&1 || status=$?
  sed 's/^/   /' "$build/run.log"
  check "$arch: exiv2_check.exe ends with exit code 0 under Wine" '[ "$status" -eq 0 ]'
  wineserver --kill > /dev/null 2>&1 || true
  check "$arch: sulo.jpg: IFD0 Orientation 1 (Horizontal)" \
    '[ "$(exif_value "$out/sulo.jpg" IFD0:Orientation)" = "Horizontal (normal)" ]'
  check "$arch: sulo.jpg: IFD0 Make Sulo" '[ "$(exif_value "$out/sulo.jpg" IFD0:Make)" = Sulo ]'
  check "$arch: sulo.jpg: XMP-sulo Mode Sulo" '[ "$(exif_value "$out/sulo.jpg" XMP-sulo:Mode)" = Sulo ]'
  check "$arch: korean.jpg: XMP-sulo Mode 사진" '[ "$(exif_value "$out/korean.jpg" XMP-sulo:Mode)" = 사진 ]'
  unset WINEPREFIX WINEARCH
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
