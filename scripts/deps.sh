#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing LanSpotter need, when any
# of them is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev libcpp-httplib-dev nlohmann-json3-dev libsimpleini-dev
  libmosquitto-dev libboost-dev libsqlite3-dev libssl-dev libcrypt-dev libyaml-cpp-dev
)
# "windows" runs tests too.
if [ "${1:-}" = "test" ] || [ "${1:-}" = "windows" ]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev iproute2 util-linux ccache
    xvfb xauth x11-apps x11-utils xdotool openbox imagemagick python3 clang libclang-rt-dev
    appstream-util desktop-file-utils dpkg-dev file
    prometheus systemd mosquitto mosquitto-clients openssl
    weston qt6-wayland fonts-droid-fallback
    dbus
    openssl  # throwaway certificates for the TLS receivers and brokers of the tests
    tzdata  # the time zones that the UTC output is tested under
    chromium nodejs  # the live page's browser tests
    sqlite3  # a week of past events written into a history file for the device page
  )
  # npm comes with nodejs where that is not Debian's own package.
  if ! command -v npm >/dev/null 2>&1; then
    packages+=(npm)
  fi
fi
if [ "${1:-}" = "bench" ]; then
  # bench/lan_compare.sh: the tools it compares with, and the compiler for its shim.
  packages+=(libbenchmark-dev iproute2 util-linux arp-scan nmap gcc libc6-dev python3)
fi
# The cross build for 64-bit Windows and its tests under Wine (in CI, scripts/test.sh runs them).
if [ "${1:-}" = "windows" ] || { [ "${1:-}" = "test" ] && [ "${CI:-}" = "true" ]; }; then
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64)
  # The window's pictures and icon, its installer, and its clipboard read from the X side.
  packages+=(librsvg2-bin icoutils nsis xclip)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  "${sudo_cmd[@]}" apt-get update
  # The tests need promtool, which comes with the prometheus server, and a mosquitto broker of
  # their own: neither package may start a server that listens on this machine's network. A
  # policy-rc.d of the machine's own is left as it is.
  policy=/usr/sbin/policy-rc.d
  own_policy=false
  servers=false
  if [[ " ${missing[*]} " == *" prometheus "* ]] || [[ " ${missing[*]} " == *" mosquitto "* ]]; then
    servers=true
  fi
  if [ "$servers" = true ] && [ ! -e "$policy" ]; then
    echo "Refusing service starts (temporary $policy) while the test servers are installed."
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
    own_policy=true
    trap '"${sudo_cmd[@]}" rm -f "$policy"' EXIT
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  if [ "$own_policy" = true ]; then
    "${sudo_cmd[@]}" rm -f "$policy"
    trap - EXIT
  fi
  # Nor at the next boot.
  if [[ " ${missing[*]} " == *" prometheus "* ]] && [ -d /run/systemd/system ]; then
    "${sudo_cmd[@]}" systemctl disable --now prometheus.service
  fi
  if [[ " ${missing[*]} " == *" mosquitto "* ]] && [ -d /run/systemd/system ]; then
    "${sudo_cmd[@]}" systemctl disable --now mosquitto.service
  fi
fi

# Debian's httplib.h is the declaration half of a split build whose other half is a Linux
# library, and no Debian package ships the whole header. The Windows build compiles the whole
# header from the Debian source package of the installed version, Debian's patches applied.
# apt-get source checks the files it fetches against the archive's signed index, and
# dpkg-source checks them against the .dsc. Done again only when the installed version changes.
if [ "${1:-}" = "windows" ] || { [ "${1:-}" = "test" ] && [ "${CI:-}" = "true" ]; }; then
  dir=/usr/local/share/lanspotter-windows/include
  version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)
  if [ ! -f "$dir/httplib.h" ] || [ "$(cat "$dir/httplib.h.version" 2>/dev/null)" != "$version" ]; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
      sudo_cmd=(sudo)
    fi
    if ! apt-get source --print-uris "cpp-httplib=$version" >/dev/null 2>&1; then
      # A deb-src entry for each archive and suite that offers the installed version.
      origins=$(LC_ALL=C apt-cache policy libcpp-httplib-dev | awk -v v="$version" '
        $1 == "***" { here = ($2 == v); next }
        /^     [^ ]/ { here = ($1 == v); next }
        here && $2 ~ /^https?:/ { split($3, s, "/"); print $2, s[1], s[2] }')
      if [ -z "$origins" ]; then
        echo "libcpp-httplib-dev $version is in no archive that apt knows: its source cannot be fetched." >&2
        exit 1
      fi
      echo "Adding /etc/apt/sources.list.d/lanspotter-src.sources (deb-src entries for the archives" \
        "that offer libcpp-httplib-dev $version) and updating apt's lists, to fetch its source."
      keyring=/usr/share/keyrings/debian-archive-keyring.gpg
      while read -r uri suite component; do
        printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n' "$uri" "$suite" "$component"
        if [ -f "$keyring" ]; then
          printf 'Signed-By: %s\n' "$keyring"
        fi
        printf '\n'
      done <<<"$origins" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/lanspotter-src.sources >/dev/null
      "${sudo_cmd[@]}" apt-get update
    fi
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && apt-get source --only-source "cpp-httplib=$version")
    header=$(echo "$work"/cpp-httplib-*/httplib.h)
    # The same release as the declaration half that the Linux build uses.
    if [ "$(grep -m1 '^#define CPPHTTPLIB_VERSION ' "$header")" != \
      "$(grep -m1 '^#define CPPHTTPLIB_VERSION ' /usr/include/httplib.h)" ]; then
      echo "The source package's httplib.h is not the release of /usr/include/httplib.h." >&2
      exit 1
    fi
    "${sudo_cmd[@]}" install -D -m 644 "$header" "$dir/httplib.h"
    echo "$version" | "${sudo_cmd[@]}" tee "$dir/httplib.h.version" >/dev/null
  fi
fi

# Qt for mingw-w64, which the window's Windows build needs and Debian does not ship: unpacked
# from $QT_MINGW_ARCHIVE (a tar archive of such a prefix) when it names one, built from Debian's
# source otherwise (scripts/build-qt-mingw.sh, about an hour).
if [ "${1:-}" = "windows" ] || { [ "${1:-}" = "test" ] && [ "${CI:-}" = "true" ]; }; then
  qt_prefix=${QT_MINGW_PREFIX:-/opt/qt6-mingw64-6.4.2}
  if [ ! -f "$qt_prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
      sudo_cmd=(sudo)
    fi
    if [ -n "${QT_MINGW_ARCHIVE:-}" ] && [ -f "$QT_MINGW_ARCHIVE" ]; then
      # The archive holds the prefix's own folder, named as the prefix.
      top=$(tar -tf "$QT_MINGW_ARCHIVE" | awk 'NR == 1')
      top=${top%%/*}
      if [ "$top" != "$(basename "$qt_prefix")" ]; then
        echo "$QT_MINGW_ARCHIVE holds $top, not $(basename "$qt_prefix")." >&2
        exit 1
      fi
      echo "Unpacking Qt for mingw-w64 from $QT_MINGW_ARCHIVE into $(dirname "$qt_prefix")"
      "${sudo_cmd[@]}" tar -C "$(dirname "$qt_prefix")" -xf "$QT_MINGW_ARCHIVE"
    elif [ "${1:-}" = "windows" ]; then
      "$(dirname "$0")/build-qt-mingw.sh" "$qt_prefix"
    fi
  fi
fi

# The browser tests' driver: puppeteer-core from the npm registry, at the versions and with the
# integrity hashes of tests/browser/package-lock.json, into build/browser-driver (or
# $LANSPOTTER_BROWSER_DRIVER); no install scripts run. Done again only when the lock changes.
if [ "${1:-}" = "test" ]; then
  root=$(cd "$(dirname "$0")/.." && pwd)
  driver=${LANSPOTTER_BROWSER_DRIVER:-$root/build/browser-driver}
  if [ ! -f "$driver/node_modules/puppeteer-core/package.json" ] ||
    ! cmp -s "$root/tests/browser/package-lock.json" "$driver/package-lock.json"; then
    mkdir -p "$driver"
    cp "$root/tests/browser/package.json" "$root/tests/browser/package-lock.json" "$driver/"
    (cd "$driver" && npm ci --ignore-scripts --no-audit --no-fund)
  fi
fi
