#!/usr/bin/env bash
# The Debian package as a new user meets it, unpacked (dpkg-deb -x) rather than installed:
# - the program scans from its first start without any server: it installs the definitions the package carries, and
#   active protection moves the EICAR test file out of ~/Downloads into the quarantine (the program runs as an
#   ordinary user, in a network namespace of its own where no server can answer);
# - "--help" and "--version" print and exit, without a display, in English and German, and never reach the running
#   instance;
# - each program the package puts in PATH has a manual page (English and German) that man renders without warnings.
#   package-first-start.sh <source folder> <scratch build folder>
# The package comes from $HX_TEST_PACKAGE when set, else scripts/package.sh builds the demo package in the scratch
# folder. Needs root (network namespace, the ordinary user).
set -uo pipefail
if [ "$(id -u)" != 0 ]; then
    echo "skipped: needs root for a network namespace of its own and to run the program as an ordinary user"
    exit 77
fi
source_dir=$1
scratch=$2
source "$source_dir/tests/support/program-as-user.sh"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

mkdir -p "$scratch"
deb=${HX_TEST_PACKAGE:-}
if [ -z "$deb" ]; then
    PACKAGE_BUILD_DIR="$scratch/build" PACKAGE_DIST_DIR="$scratch/dist" bash "$source_dir/scripts/package.sh" \
        >"$scratch/package.log" 2>&1 || { tail -n 40 "$scratch/package.log"; echo "FAIL: scripts/package.sh"; exit 1; }
    deb=$(ls -t "$scratch"/dist/harlix-antivirus_*.deb | head -n 1)
fi
echo "package: $deb"

work=$(mktemp -d)
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
root="$work/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
program="$root/usr/bin/harlix-antivirus"

# Manual pages.
for page in harlix-antivirus harlix-uninstaller; do
    for folder in man/man1 man/de/man1; do
        file="$root/usr/share/$folder/$page.1.gz"
        if [ ! -f "$file" ]; then
            fail "no manual page $folder/$page.1.gz"
            continue
        fi
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man warns about $folder/$page: $warnings"
        LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$file" 2>/dev/null | grep -q -- "--version" \
            || fail "$folder/$page names no --version"
    done
done

# --help and --version without a display, in both languages.
info() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/info-home" LANGUAGE="$1" LANG="$1.UTF-8" \
        timeout 20 "$program" "$2"
}
mkdir -p "$work/info-home"
version=$(info en_US --version) || fail "--version failed"
[[ "$version" =~ ^harlix-antivirus\ [0-9]+\.[0-9]+\.[0-9]+ ]] || fail "--version printed \"$version\""
info en_US --help | grep -q '^Usage: harlix-antivirus' || fail "--help printed no English usage"
info de_DE --help | grep -q '^Aufruf: harlix-antivirus' || fail "--help printed no German usage"
uninstaller_version=$(env -u DISPLAY timeout 20 "$root/usr/bin/harlix-uninstaller" --version) \
    || fail "harlix-uninstaller --version failed"
[[ "$uninstaller_version" =~ ^harlix-uninstaller\ [0-9] ]] || fail "harlix-uninstaller --version: $uninstaller_version"

# The first start, as an ordinary user without any server.
user=nobody
home="$work/home"
as_user "$user" "$home"
data="$home/.local/share/com.morvalis.antivirus"
log="$data/app_mac_logs.log"
unshare --net -- sh -c 'ip link set lo up; exec "$@"' sh "${as_user[@]}" "$program" >"$work/app.out" 2>&1 &
app_pid=$!

engine_ready() { grep -q 'antivirus initialization complete (initialized=YES configured=0' "$log" 2>/dev/null; }
protection_on() { grep -q 'Start Active Protection' "$log" 2>/dev/null; }
if ! wait_for 120 engine_ready; then
    fail "the engine did not start from the shipped definitions"
    tail -n 60 "$log" "$work/app.out" 2>/dev/null
else
    [ -f "$data/AvSupport/idx" ] || fail "no definitions index in the engine folder"
    wait_for 30 protection_on || fail "active protection did not start"
    sleep 2 # its watches are being set
    # The duplicate-launch line shows whether --help reached the running instance; a plain second start must.
    "${as_user[@]}" "$program" --help >/dev/null || fail "--help failed beside the running instance"
    "${as_user[@]}" "$program" --version >/dev/null || fail "--version failed beside the running instance"
    sleep 1
    ! grep -q 'Received activateExistingInstance' "$log" || fail "--help or --version reached the running instance"

    eicar='X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*'
    "${as_user[@]}" sh -c 'printf "%s" "$1" > "$HOME/Downloads/eicar.com"' sh "$eicar"
    gone() { [ ! -e "$home/Downloads/eicar.com" ]; }
    if wait_for 60 gone; then
        grep -q 'Eicar-Test-Signature' "$log" || fail "the log names no EICAR detection"
        [ -n "$(find "$data/Quarantine" -type f 2>/dev/null | head -n 1)" ] || fail "nothing in the quarantine folder"
    else
        fail "EICAR in ~/Downloads was not moved into the quarantine"
        tail -n 60 "$log"
    fi
    grep -q 'Fetching defitinions update servers FAILED\|Run command' "$log" \
        || echo "note: no definitions download was tried"
fi

[ $failures -eq 0 ] && echo "the package scans from its first start, prints its help and has its manual pages"
exit $((failures > 0))
