#!/usr/bin/env bash
# Takes a picture of every screen and dialog (screens at 1366x768 and
# 1920x1080), the printed postcards and the category list, under a virtual
# display, into docs/screenshots/. Run by hand after changing a screen; not
# part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT=${1:-docs/screenshots}
[ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target meisi_shots
mkdir -p "$OUT"
rm -f "$OUT"/*.png "$OUT"/*.pdf
QT_QPA_PLATFORM=xcb LANG=C.UTF-8 xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD_DIR/tests/meisi_shots" "$OUT"
# The PDFs were only the source of the page pictures.
rm -f "$OUT"/*.pdf
ls "$OUT"
