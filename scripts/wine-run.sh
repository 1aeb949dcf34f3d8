#!/usr/bin/env bash
# Runs a Windows executable under Wine: wine-run.sh PREFIX PROGRAM ARGS...
# CMake uses it as the cross-compiling emulator, so ctest runs Windows tests like native ones,
# with or without a session of scripts/wine-session.sh around it.
set -e
source "$(dirname "$0")/wine-env.sh" "$1"
shift
user=$(wine_process_id $$)
wine_use_begin "$user"
# The program takes this process over, so that ctest stops an overrunning test by its pid. A
# watcher, away from the program's output, ends its use of the server once it has ended.
(
  while wine_running "$user"; do sleep 0.2; done
  wine_use_end "$user"
) </dev/null >/dev/null 2>&1 &
exec "$wine_bin" "$@"
