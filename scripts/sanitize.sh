#!/usr/bin/env bash
# Builds the backend, platform, engine and shell tests with a sanitizer into build-asan or build-tsan and runs them:
#   scripts/sanitize.sh address|thread [ctest arguments, e.g. -R <regex>]
# Fails on any failing test and on any sanitizer report, also one from a program a test starts (the reports are
# collected under <build folder>/sanitizer-reports and shown at the end). Not part of scripts/test.sh: too slow for CI.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-}
case "$kind" in
address) build_dir=build-asan ;;
thread) build_dir=build-tsan ;;
*)
    echo "usage: $0 address|thread [ctest arguments]" >&2
    exit 2
    ;;
esac
shift
BUILD_DIR=$build_dir BUILD_TARGETS="backend_tests platform_tests platform_helpers_tests engine_tests shell_tests" \
    bash scripts/build.sh -DHX_SANITIZE="$kind"

reports=$PWD/$build_dir/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="log_path=$reports/asan:detect_stack_use_after_return=1:strict_string_checks=1"
# Undefined behaviour ends the process at once (-fno-sanitize-recover), its report on standard error.
export UBSAN_OPTIONS="print_stacktrace=1"
# Qt, GLib and the C library are not built with the sanitizer: their own memory accesses and locks are invisible to it.
export TSAN_OPTIONS="log_path=$reports/tsan:second_deadlock_stack=1:ignore_noninstrumented_modules=1"
status=0
# The tests of executables this build leaves out show as "<target>_NOT_BUILT".
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 1200 -E '_NOT_BUILT$' "$@" \
    || status=$?
if compgen -G "$reports/*" >/dev/null; then
    cat "$reports"/*
    echo "Sanitizer reports: $(ls "$reports" | wc -l) (in $reports)"
    status=1
fi
exit $status
