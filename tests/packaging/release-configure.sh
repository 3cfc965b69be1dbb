#!/usr/bin/env bash
# A release configure stops unless it is given the release's trust anchors and https endpoints, and a configure that
# has them ships exactly those; the demo package says what it is.
#   release-configure.sh <source folder>
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

openssl genpkey -algorithm ed25519 -out "$work/update.key" 2>/dev/null
openssl pkey -in "$work/update.key" -pubout -out "$work/release.pem"
# The definitions set the package carries, signed with the release's definitions key.
definitions_key=$(bash "$source_dir/scripts/publish-definitions.sh" keygen "$work/definitions.key")
bash "$source_dir/scripts/publish-definitions.sh" publish "$source_dir/src/scanapi/definitions" "$work/definitions" \
    "$work/definitions.key" 7 >/dev/null
good=(
    -DHX_UPDATE_PUBLIC_KEYS="$work/release.pem"
    -DHX_DEFINITIONS_PUBLIC_KEY="$definitions_key"
    -DHX_BACKEND_URL=https://api.harlix.net
    -DHX_UPDATE_FEED_URL=https://updates.harlix.net/update/latest
    -DHX_UPDATE_PACKAGE_URL=https://updates.harlix.net/update/harlix-antivirus.deb
    -DHX_BUNDLED_DEFINITIONS="$work/definitions"
)

# configure <build folder> <expect: ok|fails> <text the output must hold> <cmake arguments...>
# A folder configured before keeps its compiler checks (the slow part) and its cache: each case gives every setting it
# depends on.
configure() {
    local build=$1 expect=$2 wanted=$3
    shift 3
    local output status
    output=$(cmake -S "$source_dir" -B "$build" -G Ninja -DHX_DEVELOPMENT_BUILD=OFF "$@" 2>&1)
    status=$?
    if [ "$expect" = ok ] && [ $status -ne 0 ]; then
        fail "configure $* failed:"$'\n'"$output"
    elif [ "$expect" = fails ] && [ $status -eq 0 ]; then
        fail "configure $* succeeded without its release settings"
    elif ! grep -qF -- "$wanted" <<<"$(tr -s ' \n' ' ' <<<"$output")"; then
        fail "configure $* did not say \"$wanted\":"$'\n'"$output"
    fi
}

# Nothing given, one setting missing, and each endpoint on this machine, under an example name or plain http.
configure "$work/checks" fails "missing: HX_UPDATE_PUBLIC_KEYS, HX_DEFINITIONS_PUBLIC_KEY, HX_BACKEND_URL, HX_UPDATE_FEED_URL, HX_UPDATE_PACKAGE_URL, HX_BUNDLED_DEFINITIONS"
configure "$work/checks" fails "missing: HX_DEFINITIONS_PUBLIC_KEY" "${good[@]}" -DHX_DEFINITIONS_PUBLIC_KEY=
configure "$work/checks" fails "HX_BACKEND_URL names \"127.0.0.1\"" "${good[@]}" -DHX_BACKEND_URL=https://127.0.0.1:8765
configure "$work/checks" fails "HX_BACKEND_URL must be an https address" "${good[@]}" -DHX_BACKEND_URL=http://api.harlix.net
configure "$work/checks" fails "HX_UPDATE_FEED_URL names \"localhost\"" "${good[@]}" -DHX_UPDATE_FEED_URL=https://LOCALHOST./latest
configure "$work/checks" fails "HX_UPDATE_PACKAGE_URL names \"updates.harlix.example\"" "${good[@]}" \
    -DHX_UPDATE_PACKAGE_URL=https://updates.harlix.example/p.deb
# Other spellings of this machine's addresses and its other names: configure judges them with the program's own rules.
for spelling in 0177.0.0.1=127.0.0.1 0177.1=127.0.0.1 00.0.0.0=0.0.0.0 0.0=0.0.0.0 ip6-localhost=ip6-localhost \
    LocalHost.LocalDomain=localhost.localdomain; do
    configure "$work/checks" fails "HX_BACKEND_URL names \"${spelling#*=}\", a server on this machine" "${good[@]}" \
        -DHX_BACKEND_URL="https://${spelling%%=*}:8443/api"
done
configure "$work/checks" fails "holds no PEM public key" "${good[@]}" -DHX_UPDATE_PUBLIC_KEYS="$work/update.key"
mkdir -p "$work/unsigned" && cp "$work/definitions/idx" "$work/unsigned/"
configure "$work/checks" fails "which is not a folder given by its absolute path that holds a signed definitions set" \
    "${good[@]}" -DHX_BUNDLED_DEFINITIONS="$work/unsigned"
configure "$work/checks" fails "must be 44 characters" "${good[@]}" -DHX_DEFINITIONS_PUBLIC_KEY=QUJD=
configure "$work/checks" fails "configure it with -DHX_DEVELOPMENT_BUILD=OFF" -DHX_DEVELOPMENT_BUILD=ON -DHX_DEMO_PACKAGE=ON

# All of it in a settings file: the build ships those endpoints and keys, and makes no development key.
settings="$work/release-settings.cmake"
for argument in "${good[@]}"; do
    name=${argument#-D}
    name=${name%%=*}
    printf 'set(%s "%s" CACHE STRING "")\n' "$name" "${argument#*=}" >>"$settings"
done
configure "$work/build" ok "Release build: backend https://api.harlix.net" -C "$settings"
resources="$work/build/share/harlix-antivirus"
config=$(cat "$work/build/resources/ReleaseConfig.json" 2>/dev/null)
for wanted in '"Host URL": "https://api.harlix.net"' \
    '"UpdateUrlLatestVersion": "https://updates.harlix.net/update/latest"' \
    '"Update Url Direct": "https://updates.harlix.net/update/harlix-antivirus.deb"'; do
    grep -qF -- "$wanted" <<<"$config" || fail "the shipped configuration lacks $wanted: $config"
done
cmp -s "$work/release.pem" "$resources/update/keys/release.pem" || fail "the update key shipped is not the one given"
[ "$(ls "$resources/update/keys")" = release.pem ] || fail "keys shipped: $(ls "$resources/update/keys")"
grep -qxF "index-public-key = $definitions_key" "$resources/AvSupport/avupdate-scanapilib-engine.conf" \
    || fail "the definitions key shipped is not the one given"
for made in update-signing definitions-signing; do
    [ ! -e "$work/build/$made" ] || fail "a release build made a development key in $made"
done

# The demo package: development keys and the demo's servers, said in the build log.
configure "$work/build" ok "Demo package: the backend, update feed and definitions servers are the development server" \
    -DHX_DEMO_PACKAGE=ON

[ $failures -eq 0 ] && echo "all release configure checks passed"
exit $((failures > 0))
