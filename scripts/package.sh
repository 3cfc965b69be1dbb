#!/usr/bin/env bash
# Builds the Debian package harlix-antivirus_<version>_<arch>.deb into ./dist, with the installed layout under /usr,
# and checks it with lintian where lintian is installed.
#
#   bash scripts/package.sh [extra cmake arguments, e.g. -DHX_UPDATE_PUBLIC_KEYS=/path/release.pem]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${PACKAGE_BUILD_DIR:-build-package}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_DEVELOPMENT_BUILD=OFF -DCMAKE_INSTALL_PREFIX=/usr "${launcher[@]}" "$@"
cmake --build "$build_dir" --parallel "$(nproc)"
(cd "$build_dir" && cpack -G DEB)
mkdir -p dist
deb=$(ls -t "$build_dir"/harlix-antivirus_*.deb | head -n 1)
cp "$deb" dist/
echo "package: dist/$(basename "$deb")"
if command -v lintian >/dev/null; then
    lintian --fail-on error "dist/$(basename "$deb")"
fi
