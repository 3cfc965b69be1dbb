#!/usr/bin/env bash
# Configures and builds the whole project into ./build (or $BUILD_DIR); arguments go to the configure step, and
# $BUILD_TARGETS, when set, names the targets to build instead of all. It makes a development build (loopback
# servers accepted, as the demo and the tests need); scripts/package.sh makes the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
launcher=()
# A compiler cache, where the machine has one, makes rebuilds in several work trees cheap.
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DHX_DEVELOPMENT_BUILD=ON "${launcher[@]}" "$@"
targets=()
for target in ${BUILD_TARGETS:-}; do
    targets+=(--target "$target")
done
cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
