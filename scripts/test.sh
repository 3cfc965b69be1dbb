#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=${BUILD_DIR:-build}
# Tests that drive real processes (openvpn, the updater, file events) under full parallel load get one retry; a test
# that fails twice fails the run.
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:2 "$@"
