#!/usr/bin/env bash
# Installs what is needed, builds, and starts the application on its built-in demo set-up.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=${BUILD_DIR:-build}
if [ -x "$build_dir/bin/harlix-antivirus" ]; then
    exec "$build_dir/bin/harlix-antivirus" "$@"
fi
echo "Everything is built, but the application window does not exist yet: its libraries and tests are in $build_dir."
