#!/usr/bin/env bash
# Installs the build into a scratch root and builds the Debian package, then checks that
# both hold what a desktop user needs.
set -euo pipefail
build=$1
app_id=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr > /dev/null
root="$scratch/root/usr"
for f in bin/lanspotter bin/lanspotter-scan \
         share/man/man1/lanspotter.1 share/man/man1/lanspotter-scan.1 \
         "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
         "share/icons/hicolor/scalable/apps/$app_id.svg"; do
  [ -e "$root/$f" ] || fail "missing $f"
done
for size in 16 32 48 64 128 256; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [ -e "$icon" ] || fail "missing ${size}px icon"
  identify -format '%wx%h' "$icon" | grep -qx "${size}x${size}" || fail "${size}px icon has another size"
done
desktop-file-validate "$root/share/applications/$app_id.desktop"
appstream-util validate-relax --nonet "$root/share/metainfo/$app_id.metainfo.xml" > /dev/null
man -l "$root/share/man/man1/lanspotter-scan.1" > /dev/null 2>&1 || groff -man -Tutf8 -z "$root/share/man/man1/lanspotter-scan.1"
"$root/bin/lanspotter-scan" --version | grep -q "lanspotter-scan " || fail "scanner --version"
QT_QPA_PLATFORM=offscreen "$root/bin/lanspotter" --version | grep -q "lanspotter " || fail "window --version"

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB > /dev/null)
deb=$(ls "$scratch"/lanspotter_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/lanspotter ./usr/bin/lanspotter-scan "./usr/share/applications/$app_id.desktop"; do
  grep -q " $f\$" <<< "$contents" || fail "package lacks $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libqt6widgets6" <<< "$depends" || fail "package does not depend on Qt Widgets: $depends"
echo "install tree and package are complete"
