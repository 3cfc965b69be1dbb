#!/usr/bin/env bash
# The release build never asks a server whose name leads to this machine. A release tree is configured as a release
# is (test keys, https endpoints under real-looking names) and built in a scratch folder; its program then starts as an
# ordinary user in a private network with a private hosts file (tests/servers/hosts, the one the server attack tests
# use) and a private mount namespace whose system certificate store holds the test's authority, as a real machine's
# would (the updater's shipped authorities, HX_UPDATER_CA_FILE, are that store's bundle, as a build on such a machine
# ships them). There:
# - the backend, https://api.harlix.net, is a TLS server on 198.51.100.7:443, an address that no interface has (a
#   server elsewhere); it sends the white-label settings request on to https://runsc (127.0.0.1 in the hosts file) and
#   the installation report to https://vm.lan (10.211.0.1, the address of a virtual card of this machine) and the VPN
#   country list to https://both.harlix.net (127.0.0.1 and the address elsewhere), and names
#   https://mirror.harlix.net/update (the same server elsewhere, which answers with a redirect to https://runsc) and
#   https://loopback.harlix.net/update (127.0.0.1) as the definitions servers;
# - the build's own configuration names https://vm.lan/update and https://spare.lan/update (10.211.1.1, the address
#   of a card of this machine that is down) as fixed definitions servers;
# - an impostor TLS server listens on port 443 of every address of this machine (127.0.0.1, ::1, 10.211.0.1,
#   10.211.1.1), with a certificate from the same authority for those names, and records every request.
# Passes when the impostor gets no request, the program's and the updater's logs say why each server was refused, and
# the servers elsewhere did get the program's and the updater's requests over TLS and the backend's definitions server
# list was read (so that a program that asked nothing cannot pass).
#   release-build-servers.sh build <source folder> <scratch folder>
#   release-build-servers.sh run <source folder> <scratch folder> <devserver> <private_network_run>
# "build" makes the release tree (it stays in the scratch folder, so that a second build makes only what changed);
# "run" runs the case, calling this script again as "inside" once in the private network. Each needs root (a private
# network, the ordinary user) and the ip program, and skips without.
set -uo pipefail
mode=$1
source_dir=$(realpath "$2")
scratch=$(realpath -m "$3")
trust="$scratch/trust"
release="$scratch/build"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if [ "$(id -u)" != 0 ]; then
    echo "skipped: needs root for a private network and hosts file and to run the program as an ordinary user"
    exit 77
fi
if ! PATH="/usr/sbin:/sbin:$PATH" command -v ip >/dev/null; then
    echo "skipped: needs the ip program (iproute2) for a private network"
    exit 77
fi

# build: the release tree, with the keys and the test's certificate authority it is configured with.
if [ "$mode" = build ]; then
    mkdir -p "$trust"
    # Made once per scratch folder, so that a second build changes nothing.
    if [ ! -f "$trust/ca.pem" ]; then
        openssl genpkey -algorithm ed25519 -out "$trust/update.key" 2>/dev/null
        openssl pkey -in "$trust/update.key" -pubout -out "$trust/update.pem"
        bash "$source_dir/scripts/publish-definitions.sh" keygen "$trust/definitions.key" >"$trust/definitions.pub"
        bash "$source_dir/scripts/publish-definitions.sh" publish "$source_dir/src/scanapi/definitions" \
            "$trust/definitions" "$trust/definitions.key" 7 >/dev/null
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
            -subj "/CN=Harlix test authority" -keyout "$trust/ca.key" -out "$trust/ca.pem" 2>/dev/null \
            || { echo "FAIL: cannot make the test's certificate authority"; exit 1; }
    fi
    # The system certificate store of the private mount namespace: the machine's authorities and the test's.
    mkdir -p "$trust/certs"
    cat /etc/ssl/certs/ca-certificates.crt "$trust/ca.pem" >"$trust/certs/ca-certificates.crt" 2>/dev/null \
        || cp "$trust/ca.pem" "$trust/certs/ca-certificates.crt"
    cp "$trust/ca.pem" "$trust/certs/harlix-test-authority.pem"
    openssl rehash "$trust/certs" 2>/dev/null

    # Given as -D, so that a tree configured before takes them too.
    settings=(-DHX_UPDATE_PUBLIC_KEYS="$trust/update.pem" -DHX_DEFINITIONS_PUBLIC_KEY="$(cat "$trust/definitions.pub")"
        -DHX_BACKEND_URL=https://api.harlix.net -DHX_UPDATE_FEED_URL=https://updates.harlix.net/update/latest
        -DHX_UPDATE_PACKAGE_URL=https://updates.harlix.net/update/harlix-antivirus.deb
        -DHX_BUNDLED_DEFINITIONS="$trust/definitions" -DHX_DEFINITIONS_FIXED_PEAK_SERVER_1=https://vm.lan/update
        -DHX_DEFINITIONS_FIXED_PEAK_SERVER_2=https://spare.lan/update
        -DHX_UPDATER_CA_FILE="$trust/certs/ca-certificates.crt")
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    echo "configuring and building the release tree in $release"
    started=$SECONDS
    if ! cmake -S "$source_dir" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_DEVELOPMENT_BUILD=OFF \
        "${launcher[@]}" "${settings[@]}" >"$scratch/configure.log" 2>&1; then
        tail -n 40 "$scratch/configure.log"
        echo "FAIL: the release configure"
        exit 1
    fi
    if ! cmake --build "$release" --parallel "$(nproc)" \
        --target harlix-antivirus harlix-scan-server scanapi avupdate_bin hx_resources >"$scratch/build.log" 2>&1; then
        tail -n 40 "$scratch/build.log"
        echo "FAIL: the release build"
        exit 1
    fi
    echo "release tree built in $((SECONDS - started)) s"
    exit 0
fi

devserver=$(realpath "$4")
private_network_run=$(realpath "$5")
source "$source_dir/tests/support/program-as-user.sh"
# run: the servers' certificate for every name the test serves, then this script again in the private network.
if [ "$mode" = run ]; then
    if [ ! -x "$release/bin/harlix-antivirus" ] || [ ! -f "$trust/ca.key" ]; then
        echo "FAIL: no release tree in $release (release-build-servers.sh build makes it)"
        exit 1
    fi
    names=api.harlix.net,updates.harlix.net,mirror.harlix.net,runsc,vm.lan,spare.lan,loopback.harlix.net,both.harlix.net
    printf 'subjectAltName=DNS:%s\n' "${names//,/,DNS:}" >"$trust/names"
    if ! openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=api.harlix.net" \
        -keyout "$trust/server.key" -out "$trust/server.csr" 2>/dev/null \
        || ! openssl x509 -req -in "$trust/server.csr" -CA "$trust/ca.pem" -CAkey "$trust/ca.key" -CAcreateserial \
            -days 30 -extfile "$trust/names" -out "$trust/server.pem" 2>/dev/null; then
        echo "FAIL: cannot make the servers' certificate"
        exit 1
    fi
    # A host name of its own too: the machine's could be one of the names the test serves (the rules refuse a server
    # named by this machine's host name by its spelling alone, and the case is about names that resolve here).
    exec "$private_network_run" "$source_dir/tests/servers/hosts" unshare --uts -- \
        sh -c 'hostname harlix-release-test && exec "$@"' sh bash "$0" inside "${@:2}"
fi
if [ "$mode" != inside ]; then
    echo "usage: release-build-servers.sh build|run <source folder> <scratch folder> [<devserver> <private_network_run>]"
    exit 2
fi

# Inside the private network and mount namespace (as root).
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mount --bind "$trust/certs" /etc/ssl/certs || { echo "FAIL: cannot mount the test's certificate store"; exit 1; }

# The program as a package installs it: the build tree's layout, copied where the ordinary user can reach it.
root="$work/root"
mkdir -p "$root"
cp -a "$release/bin" "$release/libexec" "$release/share" "$root/" || { echo "FAIL: cannot copy the program"; exit 1; }
chmod -R a+rX "$root"

# serve <name> <address> [devserver arguments...]: a TLS server on port 443 of the address, recording to <name>.jsonl.
serve() {
    local name=$1 address=$2
    shift 2
    "$devserver" --address "$address" --port 0 --tls-port 443 --tls-cert "$trust/server.pem" \
        --tls-key "$trust/server.key" --record "$work/$name.jsonl" "$@" >"$work/$name-$address.out" 2>&1 &
    pids+=("$!")
    wait_for 20 grep -q '^tls_port=443' "$work/$name-$address.out" \
        || { cat "$work/$name-$address.out"; echo "FAIL: $name cannot listen on $address:443"; exit 1; }
}
serve backend 198.51.100.7 --scenario "$source_dir/tests/servers/release-backend.json"
for address in 127.0.0.1 ::1 10.211.0.1 10.211.1.1; do
    serve impostor "$address"
done

as_user nobody "$work/home"
data="$work/home/.local/share/com.morvalis.antivirus"
log="$data/app_mac_logs.log"
"${as_user[@]}" "$root/bin/harlix-antivirus" >"$work/app.out" 2>&1 &
app_pid=$!
pids+=("$app_pid")

# The start-up asks for the white-label settings, reports the installation and runs the definitions update.
settled() {
    grep -q 'Update Label Configuration - ' "$log" 2>/dev/null && grep -q 'Report Installation ' "$log" 2>/dev/null \
        && grep -q 'runUpdateWithProgressBlock. Complete with error' "$log" 2>/dev/null
}
if ! wait_for 120 settled; then
    fail "the program did not ask for its white-label settings, report its installation and run its definitions" \
        "update within 120 s"
fi
kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null

updater_log=$(cat "$data"/AvSupport/avupdate.log 2>/dev/null)
program_log=$(cat "$log" 2>/dev/null)
backend=$(cat "$work/backend.jsonl" 2>/dev/null)
# The impostor was never asked.
if [ -s "$work/impostor.jsonl" ]; then
    fail "a server on this machine was asked:"$'\n'"$(cat "$work/impostor.jsonl")"
fi
# The backend and the allowed definitions server were: over TLS (they listen for nothing else), and the backend's
# answer was read.
for wanted in '"GET","path":"/api1/Configuration/labelsettings/' '"POST","path":"/api1/Configuration/installstats' \
    '"GET","path":"/api1/vpnapi/serverlist/' '"GET","path":"/api1/helper/avdefinitionserver/'; do
    grep -qF -- "$wanted" <<<"$backend" || fail "the backend was not asked: $wanted"
done
# A name that leads here among other addresses is asked at none of them.
if grep -qF '"host":"both.harlix.net"' "$work"/*.jsonl; then
    fail "https://both.harlix.net, which also leads here, was asked"
fi
grep '"host":"mirror.harlix.net"' <<<"$backend" | grep -qF '"path":"/update/idx"' \
    || fail "the updater did not ask the allowed definitions server mirror.harlix.net"
grep -qF 'Fetching defitinions update servers SUCCESS' <<<"$program_log" \
    || fail "the program did not read the backend's definitions server list"
# Why each server was refused: the program's redirects, then the updater's servers (the updater follows no redirect).
refused() { # <name> <address>
    echo "The server https://$1 is not allowed (a server on this machine): only https to a server that is not on this" \
        "machine. $1 resolves to $2."
}
said() { # <line marker> <text>: a line of the program's log holds both
    grep -F -- "$1" <<<"$program_log" | grep -qF -- "$2" || fail "the program's log has no \"$1 ... $2\""
}
said "Update Label Configuration - FAILED" "refused a redirect: $(refused runsc 127.0.0.1)"
said "Report Installation failed" "refused a redirect: $(refused vm.lan 10.211.0.1)"
for wanted in "https://mirror.harlix.net/update/idx: HTTP status 302" \
    "https://loopback.harlix.net/update/idx: $(refused loopback.harlix.net 127.0.0.1)" \
    "https://vm.lan/update/idx: $(refused vm.lan 10.211.0.1)" \
    "https://spare.lan/update/idx: $(refused spare.lan 10.211.1.1)"; do
    grep -qF -- "$wanted" <<<"$updater_log" || fail "the updater's log does not say \"$wanted\""
done

if [ $failures -ne 0 ]; then
    echo "--- program log"
    tail -n 80 <<<"$program_log"
    echo "--- updater log"
    tail -n 30 <<<"$updater_log"
    echo "--- backend requests"
    echo "$backend"
    echo "--- program output"
    tail -n 20 "$work/app.out"
    exit 1
fi
echo "asked of the allowed servers:"
sed -E 's/.*"host":"([^"]*)".*"method":"([A-Z]+)","path":"([^"]*)".*/  \2 https:\/\/\1\3/' <<<"$backend"
echo "refused, in the program's and the updater's logs:"
grep -oE '\[Init\] (Update Label Configuration|Report Installation) .*' <<<"$program_log" | sed 's/^/  /'
grep -E 'FAILED: ' <<<"$updater_log" | sed -E 's/^[^ ]+ /  avupdate: /'
echo "the release build asked its servers elsewhere over TLS and never a server on this machine"
