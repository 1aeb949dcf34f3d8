# Source this: the Wine environment of the Windows build's tests, and wine_use_begin and
# wine_use_end, through which every user of the prefix shares one wineserver: a session of
# scripts/wine-session.sh, and each program that scripts/wine-run.sh runs. The first user starts
# the server (making the prefix on first use), the last one stops it, and a user that ended
# without saying so no longer counts.
#
# Wine's first program on a server starts Wine's services (services.exe, winedevice.exe,
# rpcss.exe and more), and the first that needs the desktop starts explorer.exe; each inherits
# that program's standard error and holds it for as long as it runs. Had a test started one,
# ctest would wait for the test's output until the server stopped. So the server is started
# here, booted by a wineboot whose output goes to /dev/null, and a keeper program holds the
# desktop (and its explorer.exe) until the server stops: no test ever starts one of them.
export WINEPREFIX="$1" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
wine_bin=/usr/lib/wine/wine64
wineserver_bin=/usr/lib/wine/wineserver
[ -x "$wine_bin" ] || wine_bin=$(command -v wine64 || command -v wine)
[ -x "$wineserver_bin" ] || wineserver_bin=$(command -v wineserver)
# Beside the prefix. Every change of the users or the keeper happens under the lock (not the
# prefix's older .lock, which Wine programs booted under it by earlier scripts may still hold).
wine_lock="$WINEPREFIX.server.lock"
wine_users="$WINEPREFIX.users"   # one user a line, named by wine_process_id
wine_keeper="$WINEPREFIX.keeper" # while the keeper runs, the server is one started here

# wine_process_id <pid>: "<pid> <start time>", which names a process for as long as it runs (a
# pid alone may later name another); fails for a process that has ended, a zombie too.
wine_process_id() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  # The fields after the command name, which may hold spaces and parentheses.
  set -- "$1" ${stat##*) }
  case $2 in Z | X) return 1 ;; esac
  echo "$1 ${21}"
}

# wine_running <id>: true while the process that wine_process_id named runs.
wine_running() {
  [ -n "$1" ] && [ "$(wine_process_id "${1%% *}")" = "$1" ]
}

# wine_locked <command...>: runs the command under the lock, on descriptor 9. A process that
# inherited the descriptor would hold the lock for as long as it runs, so a wait far longer than
# a boot ends in an error that names the holders rather than in a hang.
wine_locked() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    if ! flock -w 300 9; then
      echo "error: $wine_lock stayed locked for 5 minutes, held by:" >&2
      for fd in /proc/[0-9]*/fd/*; do
        if [ "${fd%/fd/*}" != "/proc/$BASHPID" ] && [ "$(readlink "$fd" 2>/dev/null)" = "$wine_lock" ]; then
          echo "  $(tr '\0' ' ' <"${fd%/fd/*}/cmdline")" >&2
        fi
      done
      exit 1
    fi
    "$@"
  ) 9>"$wine_lock"
}

# wine_use_begin <id>: counts the process as a user of the server, which it starts unless one
# started here is running.
wine_use_begin() {
  wine_locked wine_add_user "$1"
}

wine_add_user() {
  wine_keep_users_still_running
  if ! wine_running "$(cat "$wine_keeper" 2>/dev/null)"; then
    # A server left by an earlier command may hold that command's output, or lack the services.
    wine_stop_server
    wine_start_server
  fi
  echo "$1" >>"$wine_users"
}

# wine_use_end <id>: the process uses the server no longer; the last user stops the server
# started here (none other: a later command may have started its own since).
wine_use_end() {
  wine_locked wine_remove_user "$1"
}

wine_remove_user() {
  wine_keep_users_still_running "$1"
  if [ ! -s "$wine_users" ] && wine_running "$(cat "$wine_keeper" 2>/dev/null)"; then
    wine_stop_server
  fi
}

# wine_keep_users_still_running [<id>]: forgets the users that have ended, and the one given.
wine_keep_users_still_running() {
  local user running=()
  [ -e "$wine_users" ] || return 0
  while read -r user; do
    if [ "$user" != "${1:-}" ] && wine_running "$user"; then
      running+=("$user")
    fi
  done <"$wine_users"
  if [ ${#running[@]} -gt 0 ]; then
    printf '%s\n' "${running[@]}" >"$wine_users"
  else
    : >"$wine_users"
  fi
}

# wine_stop_server: stops the prefix's server, if one runs, and returns once it has gone, with
# every program on it. (Not wineserver -w: it would wait for a server started meanwhile.)
wine_stop_server() {
  "$wineserver_bin" -k >/dev/null 2>&1 || true
  rm -f "$wine_keeper"
}

# Whatever starts here outlives the lock, so none of it may hold the lock's descriptor (9).
wine_start_server() {
  mkdir -p "$WINEPREFIX"
  # The server keeps the standard error it starts with, as long as it runs.
  "$wineserver_bin" -p </dev/null >/dev/null 2>&1 9>&- || true
  # Makes the prefix on first use (and updates it for a new Wine), starts the services.
  "$wine_bin" wineboot </dev/null >/dev/null 2>&1 9>&- || echo "warning: wineboot failed in $WINEPREFIX" >&2
  wine_start_keeper
}

# The keeper: a program that stays on the desktop until the server stops, so that Wine keeps the
# desktop open, with its explorer.exe. Where the desktop that wineboot opened has closed already,
# rundll32 opens it again, its output on /dev/null too. The keeper's input is a FIFO that it holds
# open itself: it never ends.
wine_start_keeper() {
  local scratch keeper tenths=0
  scratch=$(mktemp -d)
  mkfifo "$scratch/input"
  "$wine_bin" cmd.exe /c "rundll32.exe user32.dll,GetDesktopWindow & echo ready & set /p _=" \
    <>"$scratch/input" >"$scratch/ready" 2>/dev/null 9>&- &
  keeper=$(wine_process_id $!) || true
  until grep -q ready "$scratch/ready"; do
    if ! wine_running "$keeper" || [ $tenths -ge 1200 ]; then
      echo "warning: Wine's desktop keeper did not start in $WINEPREFIX" >&2
      break
    fi
    sleep 0.1
    tenths=$((tenths + 1))
  done
  rm -rf "$scratch"
  echo "$keeper" >"$wine_keeper"
}
