# Source this: keeps one wineserver (with Wine's services) running on a prefix until
# wine_session_end, so that the programs run in between do not each pay Wine's start-up.
# wine_session_end stops it, with every Wine program on it, unless another user still runs.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh" "$1"
wine_session_user=$(wine_process_id "$BASHPID")
wine_use_begin "$wine_session_user"
wine_session_end() { wine_use_end "$wine_session_user"; }
