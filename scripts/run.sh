#!/usr/bin/env bash
# Builds, installs the staged program tree on a demo drive under build/ and
# starts meisi on its embedded first roster.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
BUILD=$(pwd)/${BUILD_DIR:-build}
export TAMSEL_DRIVES="$BUILD/drives"
mkdir -p "$TAMSEL_DRIVES/d" "$TAMSEL_DRIVES/c"
if [ ! -d "$TAMSEL_DRIVES/d/tamsel" ]; then
  "$BUILD/medium/tamsel_setup" --install D
fi
echo "Program tree: $TAMSEL_DRIVES/d/tamsel (drive D: of the drive map $TAMSEL_DRIVES)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here. Start it under a virtual one with:"
  echo "  TAMSEL_DRIVES=$TAMSEL_DRIVES xvfb-run -a -s '-screen 0 1400x900x24' $TAMSEL_DRIVES/d/tamsel/bin/meisi"
  exit 0
fi
cd "$TAMSEL_DRIVES/d/tamsel/bin"
exec ./meisi "$@"
