#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing LanSpotter need, when any
# of them is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libcpp-httplib-dev nlohmann-json3-dev libsimpleini-dev
)
# "windows" runs tests too.
if [ "${1:-}" = "test" ] || [ "${1:-}" = "windows" ]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev iproute2 util-linux
    xvfb xauth x11-apps x11-utils xdotool openbox imagemagick python3 clang libclang-rt-14-dev
    appstream-util desktop-file-utils dpkg-dev file
  )
fi
if [ "${1:-}" = "bench" ]; then
  # bench/lan_compare.sh: the tools it compares with, and the compiler for its shim.
  packages+=(libbenchmark-dev iproute2 util-linux arp-scan nmap gcc libc6-dev python3)
fi
# The cross build for 64-bit Windows and its tests under Wine (in CI, scripts/test.sh runs them).
if [ "${1:-}" = "windows" ] || { [ "${1:-}" = "test" ] && [ "${CI:-}" = "true" ]; }; then
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64)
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
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Debian's httplib.h is the declaration half of a split build whose other half is a Linux
# library. The Windows build compiles the whole header of the Debian source package of the same
# version, unpacked once here (from the release's deb-src archive, added for this alone).
if [ "${1:-}" = "windows" ] || { [ "${1:-}" = "test" ] && [ "${CI:-}" = "true" ]; }; then
  whole=/usr/local/share/lanspotter-windows/include/httplib.h
  if [ ! -f "$whole" ]; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
      sudo_cmd=(sudo)
    fi
    version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    sources=/etc/apt/sources.list.d/lanspotter-src.sources
    if ! apt-get source --print-uris "cpp-httplib=$version" >/dev/null 2>&1; then
      printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$codename" | "${sudo_cmd[@]}" tee "$sources" >/dev/null
      "${sudo_cmd[@]}" apt-get update
    fi
    work=$(mktemp -d)
    (cd "$work" && apt-get source --only-source "cpp-httplib=$version")
    "${sudo_cmd[@]}" install -D -m 644 "$work"/cpp-httplib-*/httplib.h "$whole"
    rm -rf "$work"
  fi
fi
