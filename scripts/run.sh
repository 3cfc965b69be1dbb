#!/usr/bin/env bash
# Installs what is needed, builds, and starts the application on its demo set-up: the development server answers as
# the backend, the definitions mirror and the update feed on 127.0.0.1:8765 (the address in resources/CommonConfig.json)
# while the application runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Only what it starts (the target "demo"); scripts/test.sh builds everything.
BUILD_TARGETS=${BUILD_TARGETS:-demo} bash scripts/build.sh
build_dir=${BUILD_DIR:-build}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No graphical session found (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
    echo "Everything is built in ${build_dir}; start the application from a desktop session." >&2
    exit 1
fi

server_args=(--port 8765 --scenario tools/devserver/scenarios/demo.json)
# The project's definitions, signed by the build with its development key, are the demo's definitions mirror.
mirror="$build_dir/definitions-mirror"
if [ -f "$mirror/idx.sig" ]; then
    server_args+=(--mount "/definitions/=$mirror")
else
    echo "No signed definitions in $mirror: the first definitions download will fail." >&2
fi

# The self-update's feed: the newest package scripts/package.sh made, signed with the development key of the build
# that made it (the key that package trusts). Without one the feed names the version just built, as a server with
# nothing newer does, and the check finds no newer version.
feed="$build_dir/update-feed"
rm -rf "$feed"
mkdir -p "$feed"
package=$(ls -t dist/harlix-antivirus_*.deb 2>/dev/null | head -n 1 || true)
signing_key="${PACKAGE_BUILD_DIR:-build-package}/update-signing/update.key"
if [ -n "$package" ] && [ -f "$signing_key" ]; then
    bash scripts/publish-update.sh publish "$package" "$feed" "$signing_key" >/dev/null
else
    echo "No update package in dist/ (scripts/package.sh makes one): the update check finds no newer version." >&2
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt" >"$feed/latest"
fi
server_args+=(--mount "/update/=$feed")

server_log=$(mktemp -t harlix-devserver.XXXXXX)
"$build_dir/bin/devserver" "${server_args[@]}" >"$server_log" 2>&1 &
server_pid=$!
stop_server() {
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    rm -f "$server_log"
}
trap stop_server EXIT

for _ in $(seq 50); do
    grep -q '^port=' "$server_log" && break
    if ! kill -0 "$server_pid" 2>/dev/null; then
        # Most often the port is taken by the demo server of an application that already runs; the application
        # started below then hands over to that one.
        echo "The demo backend did not start: $(cat "$server_log")" >&2
        break
    fi
    sleep 0.1
done

"$build_dir/bin/harlix-antivirus" "$@"
