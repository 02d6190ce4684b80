#!/usr/bin/env bash
# Builds the Debian package build/meisi_<version>_amd64.deb: the program tree
# as tamsel_setup expects it under /usr/lib/meisi/tamsel, the commands in
# /usr/bin, the desktop entry, icons, AppStream data, manual pages and the
# bash completion of meisi-cli (made from its --help).
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$(pwd)
bash scripts/deps.sh
BUILD=${BUILD_DIR:-build}
[[ $BUILD == /* ]] || BUILD=$SRC/$BUILD
# Only what goes into the package (the tests need not be built for it).
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target meisi meisi-cli tamsel_setup stage mkicon >/dev/null
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
ARCH=$(dpkg --print-architecture)
DEB=$BUILD/meisi_${VERSION}_${ARCH}.deb
WORK=$BUILD/deb
ROOT=$WORK/root
rm -rf "$WORK"
mkdir -p "$ROOT"

# The program tree and the setup program beside it.
LIB=$ROOT/usr/lib/meisi
mkdir -p "$LIB"
cp -a "$BUILD/medium/tamsel" "$LIB/tamsel"
cp "$BUILD/medium/tamsel_setup" "$LIB/tamsel_setup"
find "$LIB" -type d -exec chmod 0755 {} +
find "$LIB" -type f -exec chmod 0644 {} +
for b in "$LIB/tamsel/bin/meisi" "$LIB/tamsel/bin/meisi-cli" "$LIB/tamsel_setup"; do
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$b"
  chmod 0755 "$b"
done
mkdir -p "$ROOT/usr/bin"
ln -s ../lib/meisi/tamsel/bin/meisi "$ROOT/usr/bin/meisi"
ln -s ../lib/meisi/tamsel/bin/meisi-cli "$ROOT/usr/bin/meisi-cli"
ln -s ../lib/meisi/tamsel_setup "$ROOT/usr/bin/tamsel_setup"

# Desktop entry, icons, AppStream data.
install -D -m 0644 packaging/jp.tamsel.meisi.desktop "$ROOT/usr/share/applications/jp.tamsel.meisi.desktop"
"$BUILD/tools/mkicon" "$ROOT/usr/share/icons/hicolor" 16 22 24 32 48 64 128 256
find "$ROOT/usr/share/icons" -type d -exec chmod 0755 {} +
find "$ROOT/usr/share/icons" -type f -exec chmod 0644 {} +
mkdir -p "$ROOT/usr/share/metainfo"
sed "s/@VERSION@/$VERSION/" packaging/jp.tamsel.meisi.metainfo.xml > "$ROOT/usr/share/metainfo/jp.tamsel.meisi.metainfo.xml"

# Manual pages and completion: meisi-cli's from its own --help.
MAN=$ROOT/usr/share/man/man1
mkdir -p "$MAN" "$ROOT/usr/share/bash-completion/completions"
"$BUILD/medium/tamsel/bin/meisi-cli" --help > "$WORK/help.txt"
python3 packaging/cli_docs.py "$WORK/help.txt" "$VERSION" "$MAN/meisi-cli.1" \
  "$ROOT/usr/share/bash-completion/completions/meisi-cli"
chmod 0644 "$ROOT/usr/share/bash-completion/completions/meisi-cli"
for m in meisi tamsel_setup; do
  sed "s/@VERSION@/$VERSION/" "packaging/$m.1" > "$MAN/$m.1"
done
gzip -9n "$MAN"/*.1
chmod 0644 "$MAN"/*.gz

# Documentation.
DOC=$ROOT/usr/share/doc/meisi
mkdir -p "$DOC"
install -m 0644 packaging/copyright "$DOC/copyright"
sed "s/@VERSION@/$VERSION/" packaging/changelog | gzip -9n > "$DOC/changelog.gz"
chmod 0644 "$DOC/changelog.gz"
find "$ROOT/usr" -type d -exec chmod 0755 {} +

# Control: Depends from the binaries, plus what is loaded at run time (the
# embedded engine and its character sets, Qt's SQLite driver and Japanese
# translation, the report fonts, the card reader's models).
mkdir -p "$WORK/shlibs/debian" "$ROOT/DEBIAN"
printf 'Source: meisi\n\nPackage: meisi\nArchitecture: any\n' > "$WORK/shlibs/debian/control"
SHLIBS=$(cd "$WORK/shlibs" && dpkg-shlibdeps -O "$LIB/tamsel/bin/meisi" "$LIB/tamsel/bin/meisi-cli" "$LIB/tamsel_setup" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
RUNTIME="firebird3.0-server-core, libqt6sql6-sqlite, qt6-translations-l10n, fonts-ipafont-gothic, fonts-ipafont-mincho, libtesseract5, tesseract-ocr-jpn, tesseract-ocr-jpn-vert, tesseract-ocr-eng, tesseract-ocr-osd"
SIZE=$(du -sk --exclude=DEBIAN "$ROOT" | cut -f1)
cat > "$ROOT/DEBIAN/control" <<CONTROL
Package: meisi
Version: $VERSION
Architecture: $ARCH
Maintainer: meisi developers <meisi@tamsel.jp>
Installed-Size: $SIZE
Depends: $SHLIBS, $RUNTIME
Recommends: fcitx5-mozc | ibus-mozc
Section: misc
Priority: optional
Homepage: https://tamsel.jp/meisi
Description: business-card roster for Japanese offices
 Meisi keeps the business cards of an office in rosters (Firebird databases)
 shared by its workstations, finds cards by their fields and categories,
 registers and edits them, prints addressed postcards and exports every card
 to an Excel workbook. meisi-cli does the same from the command line, and
 tamsel_setup installs the program tree on a drive of the drive map.
CONTROL
(cd "$ROOT" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
chmod 0644 "$ROOT/DEBIAN/control" "$ROOT/DEBIAN/md5sums"
dpkg-deb --build --root-owner-group -Zxz "$ROOT" "$DEB" >/dev/null
echo "$DEB"
