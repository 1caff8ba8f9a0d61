#!/usr/bin/env bash
# The window for Windows as a user gets it, under Wine on Xvfb, on a LAN of network namespaces
# with simulated receivers: first the window's Windows-only code (GUI_TESTS), then the window
# from the unpacked ZIP, then from the installer. One fresh Wine prefix whose server runs in the
# PC's namespace, stopped at the end.
#
#   window_wine_test.sh BUILD_DIR DEVSIM GUI_TESTS
#
# BUILD_DIR is the Windows build, whose packages cpack makes here. With LANSPOTTER_SCREENSHOT
# set, the listing window is also saved there (docs/screenshot-windows.png).
set -euo pipefail

build=$1 devsim=$2 gui_tests=$3 screenshot=${LANSPOTTER_SCREENSHOT:-}
if [ "$(id -u)" -ne 0 ]; then
  echo "needs root: makes network namespaces" >&2
  exit 1
fi

lab=lsg$$
ns_pc=$lab-pc ns_dev=$lab-dev
work=$(mktemp -d /tmp/lanspotter-wine-window.XXXXXX)
prefix=$work/prefix
# No Mono or Gecko set-up, and no Linux menu entries for the Start-menu shortcut.
wine_env=(env WINEPREFIX="$prefix" WINEDEBUG=-all
  WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d")

cleanup() {
  ip netns exec "$ns_pc" "${wine_env[@]}" wineserver -k 2>/dev/null || true
  for ns in "$ns_pc" "$ns_dev"; do
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    if [ -n "$pids" ]; then
      kill -9 $pids 2>/dev/null || true
    fi
    ip netns delete "$ns" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# What each step took, for the CI time budget.
step() {
  echo "[$SECONDS s] $*"
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

step "cpack"
# The packages, made as a user makes them; the installer compressed quickly (LZMA, its usual
# compression, takes CPU time the test does not need).
(cd "$build" && cpack -B "$work/packages" -D CPACK_NSIS_COMPRESSOR=zlib >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip=$work/packages/lanspotter-$version-win64.zip
setup=$work/packages/lanspotter-$version-win64-setup.exe
[ -f "$zip" ] || fail "no $zip: $(cat "$work/cpack.log")"
[ -f "$setup" ] || fail "no $setup: $(cat "$work/cpack.log")"
python3 -m zipfile -e "$zip" "$work/zip"
app=$work/zip/lanspotter-$version-win64

# The PC and a host of receivers behind a cable.
for ns in "$ns_pc" "$ns_dev"; do
  ip netns add "$ns"
  ip -n "$ns" link set lo up
done
ip link add eth0 netns "$ns_pc" type veth peer name eth0 netns "$ns_dev"
ip -n "$ns_pc" addr add 10.77.3.1/24 dev eth0
ip -n "$ns_dev" addr add 10.77.3.2/24 dev eth0
ip -n "$ns_dev" addr add 10.77.3.3/24 dev eth0
ip -n "$ns_dev" addr add 10.77.3.4/24 dev eth0
ip -n "$ns_pc" link set eth0 up
ip -n "$ns_dev" link set eth0 up
ip -n "$ns_pc" route add default dev eth0

ip netns exec "$ns_dev" "$devsim" answer --duration 300 \
  10.77.3.2 "RX-300,rx-roof,x,3.10.2,AA:BB:CC:00:03:02,12d 04:11,41.5" \
  10.77.3.3 "MicroRX,rx-lab,x,1.4.0,AA:BB:CC:00:03:03,0d 01:05,44.2" \
  10.77.3.4 "RX-500,rx-mast,x,7.2,AA:BB:CC:00:03:04,8d 13:02,51.0" >"$work/devsim.out" 2>&1 &
wait_for 50 grep -q ready "$work/devsim.out" || fail "simulator: $(cat "$work/devsim.out")"

# X and a window manager in the PC's namespace: the X server's abstract socket belongs to it.
in_pc() {
  ip netns exec "$ns_pc" env DISPLAY="$display" "$@"
}
exec 3>"$work/display"
ip netns exec "$ns_pc" Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp \
  >"$work/xvfb.log" 2>&1 &
exec 3>&-
wait_for 100 test -s "$work/display" || fail "Xvfb: $(cat "$work/xvfb.log")"
display=:$(cat "$work/display")
in_pc openbox >"$work/openbox.log" 2>&1 &

step "Wine prefix"
mkdir -m 700 "$prefix"
in_pc "${wine_env[@]}" wineserver -p </dev/null >"$work/wine.log" 2>&1
in_pc "${wine_env[@]}" wineboot -i </dev/null >>"$work/wine.log" 2>&1
settings="$prefix/drive_c/users/$(id -un)/AppData/Local/LanSpotter/lanspotter.ini"

# Starts the window at $1 (a Windows or Unix path) with no PATH but Windows' own folders.
start_window() {
  rm -f "$work/window.rc"
  (
    set +e
    in_pc "${wine_env[@]}" wine "$1" </dev/null >"$work/window.out" 2>&1
    echo $? >"$work/window.rc"
  ) &
  wait_for 600 window_id >/dev/null || fail "no window of $1: $(cat "$work/window.out")"
}
window_id() {
  in_pc xdotool search --onlyvisible --name "^LanSpotter" 2>/dev/null | head -n 1 | grep .
}
# Selects every row and copies until the clipboard holds the three addresses.
copy_addresses() {
  local id
  id=$(window_id)
  in_pc xdotool windowactivate --sync "$id" 2>/dev/null || in_pc xdotool windowfocus --sync "$id"
  in_pc xdotool key --clearmodifiers ctrl+a ctrl+c
  sleep 0.3
  in_pc xclip -o -selection clipboard 2>/dev/null | tr ',' '\n' | tr -d '\r ' | sort >"$work/copied"
  printf '10.77.3.2\n10.77.3.3\n10.77.3.4\n' | cmp -s - "$work/copied"
}
# Esc ends the window; it must be gone within the time a user would wait.
end_window() {
  local id
  id=$(window_id)
  in_pc xdotool windowactivate --sync "$id" 2>/dev/null || in_pc xdotool windowfocus --sync "$id"
  in_pc xdotool key Escape
  wait_for 200 test -f "$work/window.rc" || fail "Esc did not end the window"
  [ "$(cat "$work/window.rc")" = 0 ] ||
    fail "the window ended with $(cat "$work/window.rc"): $(cat "$work/window.out")"
}

step "the window's Windows code"
# 1. The window's Windows-only code, beside the DLLs of the unpacked ZIP.
cp "$gui_tests" "$app/"
in_pc "${wine_env[@]}" wine "$app/$(basename "$gui_tests")" </dev/null >"$work/gui_tests.out" 2>&1 ||
  fail "the window's Windows code: $(tr -d '\r' <"$work/gui_tests.out")"
tr -d '\r' <"$work/gui_tests.out" | grep -E '^\[  (PASSED|FAILED) '
rm "$app/$(basename "$gui_tests")"

step "the window from the ZIP"
# 2. The window from the unpacked ZIP lists the receivers; Ctrl+A Ctrl+C copies their
# addresses; Esc ends it with its settings written.
start_window "$app/lanspotter.exe"
for _ in $(seq 20); do
  copy_addresses && break
  sleep 1
done
copy_addresses || fail "clipboard after Ctrl+A Ctrl+C: $(tr '\n' ' ' <"$work/copied")"
if [ -n "$screenshot" ]; then
  in_pc import -window "$(window_id)" "$screenshot"
fi
rm -f "$settings"
end_window
[ -s "$settings" ] || fail "no settings written at $settings"
grep -qi '^width *=' "$settings" || fail "settings without the window's size: $(cat "$settings")"

step "the installer"
# 3. The installer, silent: into Program Files, with a Start-menu shortcut and one entry among
# the installed programs; installed again over itself (an upgrade), still one entry.
installed="$prefix/drive_c/Program Files/LanSpotter"
shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/LanSpotter/LanSpotter.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\LanSpotter'
reg_value() {
  in_pc "${wine_env[@]}" wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
install_silently() {
  in_pc "${wine_env[@]}" wine "$setup" /S </dev/null >"$work/setup.out" 2>&1 ||
    fail "setup /S: $(cat "$work/setup.out")"
}
install_silently
[ -f "$installed/lanspotter.exe" ] || fail "nothing installed in $installed"
[ -f "$installed/platforms/qwindows.dll" ] || fail "no platform plug-in installed"
[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
[ "$(reg_value DisplayName)" = "LanSpotter" ] || fail "DisplayName: $(reg_value DisplayName)"
[ "$(reg_value DisplayVersion)" = "$version" ] || fail "DisplayVersion: $(reg_value DisplayVersion)"
[ "$(reg_value Publisher)" = "LanSpotter developers" ] || fail "Publisher: $(reg_value Publisher)"
reg_value DisplayIcon | grep -qi 'LanSpotter\\lanspotter.exe$' || fail "DisplayIcon: $(reg_value DisplayIcon)"
install_silently
entries=$(in_pc "${wine_env[@]}" wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2>/dev/null |
  tr -d '\r' | grep -ci 'lanspotter' || true)
[ "$entries" -eq 1 ] || fail "$entries entries among the installed programs after an upgrade"

# The installed window starts (its settings from the ZIP's run are the same user's).
start_window 'C:\Program Files\LanSpotter\lanspotter.exe'
end_window

step "the uninstaller"
# 4. The silent uninstall removes every program file and the entry, and keeps the settings.
# The uninstaller copies itself away and returns at once: the files go a moment later.
in_pc "${wine_env[@]}" wine "$installed/Uninstall.exe" /S </dev/null >"$work/uninstall.out" 2>&1 ||
  fail "Uninstall /S: $(cat "$work/uninstall.out")"
wait_for 300 bash -c "[ -z \"\$(find '$installed' -type f 2>/dev/null)\" ]" ||
  fail "left after the uninstall: $(find "$installed" -type f)"
[ ! -e "$shortcut" ] || fail "the shortcut is left after the uninstall"
[ -z "$(reg_value DisplayName)" ] || fail "the installed-programs entry is left after the uninstall"
[ -s "$settings" ] || fail "the uninstall removed the user's settings"

step "done"
echo "PASS"
