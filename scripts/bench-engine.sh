#!/usr/bin/env bash
# Builds the engine benchmark and runs it on the project's definitions and on a generated large database (200 000
# hash and 10 000 body signatures), comparing libscanapi.so with clamscan on the same files.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
[ -f "$build_dir/build.ninja" ] || cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$build_dir" --target engine_bench scanapi_definitions

work=$(mktemp -d /tmp/hx-engine-bench-defs-XXXXXX)
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/source"
python3 - "$work/source" <<'PY'
import random, sys
folder = sys.argv[1]
rng = random.Random(20261217)
with open(f"{folder}/bench-hashes.hdb", "w") as out:
    for i in range(200_000):
        out.write(f"{rng.getrandbits(128):032x}:{rng.randrange(1, 1 << 24)}:Troyan.TR/Bench.Hash.{i}\n")
with open(f"{folder}/bench-bodies.ndb", "w") as out:
    for i in range(10_000):
        pattern = rng.getrandbits(8 * 24).to_bytes(24, "big").hex()
        out.write(f"Worm.WORM/Bench.Body.{i}:0:*:{pattern}\n")
PY
bash scripts/make-definitions.sh --version 1 "$work/source" "$work/large" >/dev/null
"$build_dir/bin/engine_bench" --key src/scanapi/ENGINE.KEY "$build_dir/definitions" "$work/large"
