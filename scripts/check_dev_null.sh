#!/usr/bin/env bash
# Fails loudly when /dev/null is not the null device: a program run as root that was given it as
# a file to write (an X authority file, a history file) and replaced it by renaming a new file
# over it leaves a regular file there, which every later program then writes into and reads from.
#   scripts/check_dev_null.sh [WHEN]
set -euo pipefail

if [ ! -c /dev/null ]; then
  {
    echo "/dev/null is no longer a character device${1:+ $1}:"
    ls -l /dev/null
    echo "Something wrote over it. Restore it as root: rm -f /dev/null && mknod -m 666 /dev/null c 1 3"
  } >&2
  exit 1
fi
