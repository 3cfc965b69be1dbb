#!/usr/bin/env bash
# Builds the Debian package harlix-antivirus_<version>_<arch>.deb into ./dist, with the installed layout under /usr,
# and checks it with lintian where lintian is installed. PACKAGE_BUILD_DIR and PACKAGE_DIST_DIR name other folders for
# the build (build-package) and the package (dist).
#
#   bash scripts/package.sh                           the demo package: the demo's servers on this machine and
#                                                     development keys, for trying the program (About says so)
#   bash scripts/package.sh -C release-settings.cmake a release package: its keys and https endpoints from the file
#   bash scripts/package.sh -DHX_BACKEND_URL=... ...  the same given one by one
# The settings are listed in cmake/BuildKind.cmake; a release configure stops when one is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${PACKAGE_BUILD_DIR:-build-package}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Without settings of its own, the demo package; with them, a release package (a build folder keeps its settings, so
# each kind is configured afresh).
kind=(-DHX_DEMO_PACKAGE=ON)
if [ $# -gt 0 ]; then
    kind=(-DHX_DEMO_PACKAGE=OFF)
fi
cmake --fresh -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_DEVELOPMENT_BUILD=OFF -DCMAKE_INSTALL_PREFIX=/usr "${launcher[@]}" "${kind[@]}" "$@"
cmake --build "$build_dir" --parallel "$(nproc)"
(cd "$build_dir" && cpack -G DEB)
dist=${PACKAGE_DIST_DIR:-dist}
mkdir -p "$dist"
deb=$(ls -t "$build_dir"/harlix-antivirus_*.deb | head -n 1)
cp "$deb" "$dist/"
echo "package: $dist/$(basename "$deb")"
if command -v lintian >/dev/null; then
    lintian --fail-on error "$dist/$(basename "$deb")"
fi
