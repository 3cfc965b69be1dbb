#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite. Extra arguments go to ctest (e.g. -R <regex>).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=${BUILD_DIR:-build}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One ctest run over part of the suite; its output is also kept in $logs/<name>.log.
run_part() {
    local name=$1
    shift
    ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 600 "$@" 2>&1 \
        | tee "$logs/$name.log"
    return "${PIPESTATUS[0]}"
}

# ctest's summary of one run: from its "% tests passed" line to its end.
summary() {
    sed -n '/^[0-9]*% tests passed/,$p' "$logs/$1.log"
}

# A failure is never retried away: every test must pass at its first run. Only the end-to-end tests (label
# "end-to-end", see hx_add_test) get a second try, because the outside processes they drive (the real program, the
# updater, openvpn) can be too slow under full parallel load; even there a crash on the first try fails the run.
failed=()
run_part end-to-end --label-regex '^end-to-end$' --repeat until-pass:2 "$@" || failed+=(end-to-end)
crashes=$(grep -E '\*\*\*Exception' "$logs/end-to-end.log" || true)
if [ -n "$crashes" ] && [[ ! " ${failed[*]} " =~ " end-to-end " ]]; then
    failed+=(end-to-end)
fi
run_part others --label-exclude '^end-to-end$' "$@" || failed+=(others)

# The output ends with ctest's summary of every part that failed: the part run last already ends it; the end-to-end
# part's summary (and the other's after it, when both failed) is shown again.
if [[ " ${failed[*]} " =~ " end-to-end " ]]; then
    if [ -n "$crashes" ]; then
        printf '\nAn end-to-end test crashed, which a second try does not excuse:\n%s\n' "$crashes"
    fi
    for name in "${failed[@]}"; do
        printf '\nTests (%s):\n' "$name"
        summary "$name"
    done
fi
[ ${#failed[@]} -eq 0 ]
