#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing LanSpotter need, when any
# of them is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libcpp-httplib-dev nlohmann-json3-dev libsimpleini-dev
)
if [ "${1:-}" = "test" ]; then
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
