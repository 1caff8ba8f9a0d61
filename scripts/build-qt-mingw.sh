#!/usr/bin/env bash
# Builds Qt 6.4.2's qtbase for 64-bit Windows with Debian's mingw-w64 (posix threads), from
# Debian's own qt6-base source package and against Debian's Qt 6.4.2 host tools (moc, rcc, uic),
# into PREFIX. Debian ships no Qt for mingw-w64; the window's Windows build needs one.
#   scripts/build-qt-mingw.sh [PREFIX]     (default /opt/qt6-mingw64-6.4.2)
# Needs root or sudo for apt and the install, about 6 GB of disk in a temporary folder
# (LANSPOTTER_QT_WORKDIR keeps it elsewhere) and about an hour on 2 free cores.
set -euo pipefail
prefix=${1:-/opt/qt6-mingw64-6.4.2}
version=6.4.2
debian_version=6.4.2+dfsg-10
src_dir=qtbase-everywhere-src-$version

echo "Building Qt $version (qtbase) for mingw-w64 into $prefix: about an hour on 2 free cores" \
  "(about 1,280 build steps)."

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
# The host tools must be the same release as the source.
need=(qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 cmake
  ninja-build perl python3 dpkg-dev)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
    "${missing[@]}"
fi
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
if [[ "$host_version" != "$version"+* ]]; then
  echo "Debian's Qt host tools are $host_version, not $version: the build needs the same release." >&2
  exit 1
fi

work=${LANSPOTTER_QT_WORKDIR:-$(mktemp -d)}
mkdir -p "$work"
cd "$work"
echo "Working in $work"

# The source comes through apt, which checks it against the archive's signed index; a deb-src
# entry for bookworm is added for this download only.
if [ ! -d "$src_dir" ]; then
  if [ ! -f "qt6-base_$version+dfsg.orig.tar.xz" ]; then
    list=/etc/apt/sources.list.d/lanspotter-qt-src.sources
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
      "${sudo_cmd[@]}" tee "$list" >/dev/null
    trap '"${sudo_cmd[@]}" rm -f "$list"' EXIT
    "${sudo_cmd[@]}" apt-get update -qq
    apt-get source --download-only "qt6-base=$debian_version"
    "${sudo_cmd[@]}" rm -f "$list"
    trap - EXIT
    "${sudo_cmd[@]}" apt-get update -qq
  fi
  tar xJf "qt6-base_$version+dfsg.orig.tar.xz"
fi

# Debian's source leaves out Qt's copy of the Wintab headers, which the windows platform plugin
# includes (tablet support; wintab32.dll itself is loaded at run time). Wine's own headers
# (LGPL, package libwine-dev) serve, with the Wine macros they expect.
wintab=$src_dir/src/3rdparty/wintab
if [ ! -f "$wintab/wintab.h" ]; then
  mkdir -p "$wintab" wine-dev
  apt-get download libwine-dev
  dpkg -x libwine-dev_*.deb wine-dev
  cp wine-dev/usr/include/wine/wine/windows/wintab.h "$wintab/wine_wintab.h"
  cp wine-dev/usr/include/wine/wine/windows/pktdef.h "$wintab/pktdef.h"
  cat >"$wintab/wintab.h" <<'WT'
/* Wine's wintab.h (LGPL) with the Wine macros it expects, for a mingw-w64 build. */
#pragma once
#include <windows.h>
#ifndef WINELIB_NAME_AW
# ifdef UNICODE
#  define WINELIB_NAME_AW(func) func##W
# else
#  define WINELIB_NAME_AW(func) func##A
# endif
#endif
#ifndef DECL_WINELIB_TYPE_AW
# define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#endif
#ifndef API
# define API WINAPI
#endif
#include "wine_wintab.h"
WT
fi
# With OpenGL off, Qt 6.4.2 still turns on "dynamicgl" for Windows, and the platform plugin
# then names OpenGL classes that are not built.
sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
  "$src_dir/src/plugins/platforms/windows/qwindowswindow.cpp"

cat >toolchain.cmake <<'TC'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC
# qtbase alone, with its own copies of the image and font libraries; no OpenGL, SQL, print
# support, D-Bus or OpenSSL, which the window does not use.
cmake -S "$src_dir" -B build -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_opengl=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF \
  -DFEATURE_openssl=OFF -DFEATURE_vulkan=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
  -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF \
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF -DFEATURE_icu=OFF \
  -DFEATURE_pkg_config=OFF -DFEATURE_glib=OFF
cmake --build build --parallel "$(nproc)"
"${sudo_cmd[@]}" cmake --install build --strip
echo "Qt for mingw-w64 in $prefix"
