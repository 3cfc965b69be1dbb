#!/usr/bin/env bash
# scripts/run.sh builds the target "demo" and then starts what it holds: every program and file the demo uses must be
# in it, and no test, benchmark or other tool.
#   demo-target.sh <build folder>
set -euo pipefail
commands=$(ninja -C "$1" -t commands demo)
status=0
for wanted in bin/harlix-antivirus bin/devserver libexec/harlix-antivirus/harlix-scan-server \
    libexec/harlix-antivirus/ovpncli libexec/harlix-antivirus/harlix-update-helper AvSupport/libscanapi.so \
    AvSupport/avupdate.bin definitions-mirror strings.stamp; do
    if ! grep -qF -- "$wanted" <<<"$commands"; then
        echo "the demo target does not build $wanted"
        status=1
    fi
done
unwanted=$(grep -oE -- '-o [^ ]*(tests|bench|screentour)[^ ]*' <<<"$commands" | sort -u || true)
if [ -n "$unwanted" ]; then
    printf 'the demo target builds what the demo does not start:\n%s\n' "$unwanted"
    status=1
fi
exit $status
