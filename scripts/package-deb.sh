#!/usr/bin/env bash
# Builds Sulo in Release in build-package/ (installed under /usr) and makes the
# Debian package with CPack: build-package/sulo_<version>_amd64.deb, whose
# `sulo` drives real devices (the libgphoto2 program) and `sulo-simulated` the
# simulated booth. The package's dependencies come from the programs'
# libraries (dpkg-shlibdeps); its binaries are stripped. Then lintian looks at
# it when it is installed (SULO_NO_LINTIAN=1 skips that), and the package is
# installed into a root of its own and run (tests/install/package-run.sh:
# skipped without root).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=build-package

# Only the program and its documents: the tests are not part of the package.
# Built with the hardening Debian's own packages get.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DSULO_BUILD_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2 -fstack-protector-strong" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" >/dev/null
targets=$(cmake --build "$build" --target help)
if ! grep -qx "\.\.\. sulo_gphoto2" <<<"$targets"; then
  echo "no sulo_gphoto2 in this build: libgphoto2-dev is missing" >&2
  exit 1
fi
cmake --build "$build" -j "$(nproc)" --target sulo sulo_gphoto2 sulo_docs sulo_ptpip_camera sulo_sim_boards
rm -f "$build"/sulo_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/sulo_*_amd64.deb)
echo "$deb"
if [ "${SULO_NO_LINTIAN:-0}" != "1" ] && command -v lintian >/dev/null; then
  lintian --info --fail-on error,warning "$deb"
fi
status=0
bash tests/install/package-run.sh "$deb" "$build/src/simulator/ptpip/sulo_ptpip_camera" \
  "$build/src/simulator/board/sulo_sim_boards" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ]
