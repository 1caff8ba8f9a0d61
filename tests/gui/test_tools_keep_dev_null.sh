#!/usr/bin/env bash
# The test tools run as root: the display helper must give its programs an authority file of
# the run's own (a program that writes its authority file renames a new one over the path it
# is given, which would turn /dev/null into a regular file), and the test command's guard must
# fail loudly when /dev/null is no longer the null device.
#   tests/gui/test_tools_keep_dev_null.sh SOURCE_DIR
set -euo pipefail
src=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

auth=$("$src/tests/support/with_openbox.sh" sh -c \
  '[ -f "$XAUTHORITY" ] && [ ! -L "$XAUTHORITY" ] && printf %s "$XAUTHORITY"') ||
  fail "with_openbox gives no regular authority file of its own (XAUTHORITY=${auth:-?})"
case "$auth" in
  /dev/* | "") fail "with_openbox points XAUTHORITY at $auth" ;;
esac
[ ! -e "$auth" ] || fail "with_openbox left $auth behind"

"$src/scripts/check_dev_null.sh" "now" || fail "the guard refuses the real /dev/null"

# A regular file over /dev/null, in a mount namespace of this test's own only.
status=0
message=$(unshare --mount --propagation private -- sh -c \
  'file=$(mktemp) && mount --bind "$file" /dev/null && "$1/scripts/check_dev_null.sh" "after the tests"' \
  guard "$src" 2>&1) || status=$?
[ "$status" = 1 ] || fail "the guard passed a regular file as /dev/null (status $status): $message"
grep -q '^/dev/null is no longer a character device after the tests:' <<< "$message" ||
  fail "the guard does not say what is wrong: $message"
[ -c /dev/null ] || fail "/dev/null itself was changed"
echo "ok"
