# Shell helpers for the tests that run the program as an ordinary user, as a desktop start would (sourced).

# wait_for <seconds> <command...>: whether the command succeeds within that time (tried five times a second).
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 5))); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}

# as_user <user> <home>: sets the array as_user to the command prefix that runs a command as that user, with that
# home, its own XDG folders below it (made here, the user's own) and no other environment than a start needs.
as_user() {
    local user=$1 home=$2
    mkdir -p "$home/Downloads" "$home/Documents" "$home/Desktop" "$home/.config" "$home/.local/share" \
        "$home/.local/state" "$home/runtime"
    chmod 700 "$home/runtime"
    chown -R "$user:" "$home"
    as_user=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups
        env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
        XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8)
}
