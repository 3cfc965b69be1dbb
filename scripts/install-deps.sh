#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need. Safe to run again.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config git dpkg-dev
    libgtest-dev libgmock-dev
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev libgl-dev libqt6opengl6-dev libxkbcommon-dev
    qt6-translations-l10n libicu-dev
    libclamav-dev clamav
    libsecret-1-dev gnome-keyring dbus dbus-x11
    libssl-dev openssl ca-certificates
    openvpn sudo iproute2
    xdg-utils zip unzip famfamfam-flag-png fonts-dejavu-core
    xvfb xauth
    python3 clamav-testfiles
)

# Sets missing to the listed packages that are not installed.
find_missing() {
    missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
}

find_missing
if [ ${#missing[@]} -eq 0 ]; then
    echo "All build and test packages are installed."
    exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

# Nothing may be left to what a machine happens to have: every listed package must be there now.
find_missing
if [ ${#missing[@]} -ne 0 ]; then
    echo "ERROR: these packages are still not installed: ${missing[*]}" >&2
    exit 1
fi
echo "All build and test packages are installed."
