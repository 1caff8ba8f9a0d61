#!/usr/bin/env bash
# Builds LanSpotter with warnings as errors and runs every test inside a private network
# namespace, so that no datagram of a test ever reaches the machine's real network.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tests make network namespaces of their own, which needs root: as another user the test
# runs go through sudo, and the build stays the user's. Checked before anything is built.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "The tests make network namespaces of their own and need root: run $0 as root." >&2
    exit 1
  fi
  as_root=(sudo)
fi

scripts/deps.sh test

# A test that broke /dev/null must not pass unnoticed, whatever the suite's own verdict.
scripts/check_dev_null.sh "before the tests"
finish() {
  local status=$?
  scripts/check_dev_null.sh "after the tests" || status=1
  exit "$status"
}
trap finish EXIT

# Compiled objects are kept between runs: after a small change the builds below compile
# only what it touched. Paths are taken relative to the checkout, so that another clone of the
# same code finds them too.
if command -v ccache > /dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
fi

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANSPOTTER_WERROR=ON
cmake --build "$build"

"${as_root[@]}" unshare --net -- sh -c "ip link set lo up && ip route add default dev lo && ctest --test-dir '$build' --output-on-failure -j2"

# CI also runs the suite under AddressSanitizer with UndefinedBehaviorSanitizer and under
# ThreadSanitizer, every fuzz target for a short while, and the Windows build's suite under
# Wine. The ThreadSanitizer build leaves the window out: Qt's own threads are not instrumented,
# so it reports races inside Qt. The test presets carry the sanitizers' settings
# (tests/sanitizers).
if [ "${CI:-}" = "true" ]; then
  for preset in asan tsan; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    "${as_root[@]}" unshare --net -- sh -c "ip link set lo up && ip route add default dev lo && ctest --preset '$preset'"
  done
  "${as_root[@]}" unshare --net -- sh -c "ip link set lo up && scripts/fuzz.sh 20"

  # The window, the core and the scanner cross-built for 64-bit Windows, their tests under
  # Wine. Each Wine run has its own network namespace inside this one (tests/wine). The window
  # needs Qt for mingw-w64 (scripts/deps.sh unpacks it from $QT_MINGW_ARCHIVE); without it the
  # build is the scanner's alone, and this says so.
  qt_prefix=${QT_MINGW_PREFIX:-/opt/qt6-mingw64-6.4.2}
  if [ ! -f "$qt_prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "The Windows window is not built: no Qt for mingw-w64 in $qt_prefix (QT_MINGW_ARCHIVE" \
      "names no archive; scripts/build-qt-mingw.sh builds it in about an hour); the Windows" \
      "build is the scanner's alone."
  fi
  cmake --preset windows -DLANSPOTTER_QT_MINGW_PREFIX="$qt_prefix"
  cmake --build --preset windows
  "${as_root[@]}" unshare --net -- sh -c "ip link set lo up && ip route add default dev lo && ctest --preset windows"
fi
