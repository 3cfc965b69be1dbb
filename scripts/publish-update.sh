#!/usr/bin/env bash
# Publishes an application update for the self-update: the signing keys, and a signed package in an update feed
# folder that a web server (e.g. the development server's --mount /update/=<folder>) serves.
#
#   publish-update.sh keygen <private-key.pem>
#       Makes a new Ed25519 key pair.
#   publish-update.sh pubkey <private-key.pem> <public-key.pem>
#       Writes the public key as the installed update helper trusts it (PEM, one key per file).
#   publish-update.sh publish <package.deb> <feed-folder> <private-key.pem>
#       Copies the package into the feed as harlix-antivirus.deb with its detached signature harlix-antivirus.deb.sig
#       (raw Ed25519 over the whole package) and writes "latest", the package's version.
#
# No private key belongs in the repository: the build makes a development key in its own folder.
set -euo pipefail

die() { echo "publish-update: $*" >&2; exit 1; }

command=${1:-}
shift || true
case "$command" in
    keygen)
        [ $# -eq 1 ] || die "usage: keygen <private-key.pem>"
        (umask 077 && openssl genpkey -algorithm ed25519 -out "$1")
        ;;
    pubkey)
        [ $# -eq 2 ] || die "usage: pubkey <private-key.pem> <public-key.pem>"
        openssl pkey -in "$1" -pubout -out "$2"
        ;;
    publish)
        [ $# -eq 3 ] || die "usage: publish <package.deb> <feed-folder> <private-key.pem>"
        package=$1 feed=$2 key=$3
        version=$(dpkg-deb --field "$package" Version) || die "$package is not a Debian package"
        mkdir -p "$feed"
        cp "$package" "$feed/harlix-antivirus.deb.tmp"
        openssl pkeyutl -sign -rawin -inkey "$key" -in "$feed/harlix-antivirus.deb.tmp" \
            -out "$feed/harlix-antivirus.deb.sig.tmp"
        # The version last: a client that sees it finds the package and signature that go with it.
        mv "$feed/harlix-antivirus.deb.tmp" "$feed/harlix-antivirus.deb"
        mv "$feed/harlix-antivirus.deb.sig.tmp" "$feed/harlix-antivirus.deb.sig"
        printf '%s\n' "$version" > "$feed/latest.tmp"
        mv "$feed/latest.tmp" "$feed/latest"
        echo "published $version in $feed"
        ;;
    *) die "usage: publish-update.sh keygen|pubkey|publish ..." ;;
esac
