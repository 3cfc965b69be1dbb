#!/usr/bin/env bash
# Publishes a definitions set for the updater: the signing keys, and make-definitions.sh run with a key, which copies
# the database files of a folder into a mirror folder, writes the index "idx" and signs it ("idx.sig", raw Ed25519).
#
#   publish-definitions.sh keygen <private-key.pem>
#       Makes a new key pair and prints the public key as the updater's configuration wants it (base64 of 32 bytes).
#   publish-definitions.sh pubkey <private-key.pem>
#       Prints that public key again.
#   publish-definitions.sh publish <source-folder> <mirror-folder> <private-key.pem> [version]
#       The version must grow with every publication; it defaults to the current Unix time.
#
# No private key belongs in the repository: tests and demonstrations make a throwaway one with keygen.
set -euo pipefail

die() { echo "publish-definitions: $*" >&2; exit 1; }

public_key() {
    openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0
    echo
}

keygen() {
    [ $# -eq 1 ] || die "usage: keygen <private-key.pem>"
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$1")
    public_key "$1"
}

publish() {
    [ $# -ge 3 ] && [ $# -le 4 ] || die "usage: publish <source-folder> <mirror-folder> <private-key.pem> [version]"
    local version=${4:-$(date -u +%s)}
    exec bash "$(dirname "$0")/make-definitions.sh" --version "$version" --key "$3" "$1" "$2"
}

command=${1:-}
shift || true
case "$command" in
    keygen) keygen "$@" ;;
    pubkey) [ $# -eq 1 ] || die "usage: pubkey <private-key.pem>"; public_key "$1" ;;
    publish) publish "$@" ;;
    *) die "usage: publish-definitions.sh keygen|pubkey|publish ..." ;;
esac
