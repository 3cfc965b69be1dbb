#!/usr/bin/env bash
# Publishes a definitions set: copies the database files of a folder into a mirror folder, writes the index "idx"
# listing each file's size and SHA-256, and signs it with an Ed25519 private key ("idx.sig", raw 64 bytes).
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

name_pattern='^[A-Za-z0-9][A-Za-z0-9_-]{0,62}\.(hdb|hsb|ndb|ldb|cvd|cld|cdb|fp|sfp|ign2|pdb|wdb)$'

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
    local source=$1 mirror=$2 key=$3 version=${4:-$(date +%s)}
    [[ $version =~ ^[0-9]+$ ]] || die "version must be a non-negative integer"
    [ -d "$source" ] || die "no such folder: $source"
    mkdir -p "$mirror"

    local entries=() file name
    while IFS= read -r -d '' file; do
        name=$(basename "$file")
        [[ $name =~ $name_pattern ]] || { echo "publish-definitions: skipping $name" >&2; continue; }
        cp -f -- "$file" "$mirror/$name"
        entries+=("{\"name\":\"$name\",\"size\":$(stat -c %s -- "$file"),\"sha256\":\"$(sha256sum -- "$file" | cut -d' ' -f1)\"}")
    done < <(find "$source" -maxdepth 1 -type f -print0 | sort -z)
    [ ${#entries[@]} -gt 0 ] || die "no database files in $source"

    local joined
    joined=$(IFS=,; echo "${entries[*]}")
    printf '{"format":"harlix-definitions-index","version":%s,"files":[%s]}\n' "$version" "$joined" >"$mirror/idx.new"
    openssl pkeyutl -sign -inkey "$key" -rawin -in "$mirror/idx.new" -out "$mirror/idx.sig.new"
    [ "$(stat -c %s "$mirror/idx.sig.new")" -eq 64 ] || die "signing did not give a 64-byte signature"
    # The signature first, then the index, so that a mirror never serves an index without its signature.
    mv -f "$mirror/idx.sig.new" "$mirror/idx.sig"
    mv -f "$mirror/idx.new" "$mirror/idx"
    echo "published version $version with ${#entries[@]} files to $mirror"
}

command=${1:-}
shift || true
case "$command" in
    keygen) keygen "$@" ;;
    pubkey) [ $# -eq 1 ] || die "usage: pubkey <private-key.pem>"; public_key "$1" ;;
    publish) publish "$@" ;;
    *) die "usage: publish-definitions.sh keygen|pubkey|publish ..." ;;
esac
