#!/usr/bin/env bash
# Builds a definitions folder: copies the database files of SOURCE into OUT (or indexes SOURCE in place when OUT is
# the same folder) and writes the index "idx" listing each file's name, size and SHA-256. With --key, also writes
# "idx.sig", the raw Ed25519 signature of idx's exact bytes, made with that private key (PEM) through openssl.
#
#   make-definitions.sh [--version N] [--key PRIVATE_KEY.pem] SOURCE OUT
#
# The version defaults to the current time in seconds, so a later publication always has a higher one.
set -euo pipefail

usage() {
    echo "usage: $0 [--version N] [--key PRIVATE_KEY.pem] SOURCE OUT" >&2
    exit 2
}

version=$(date -u +%s)
key=""
while [ $# -gt 0 ]; do
    case "$1" in
    --version) [ $# -ge 2 ] || usage; version=$2; shift 2 ;;
    --key) [ $# -ge 2 ] || usage; key=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
    esac
done
[ $# -eq 2 ] || usage
source_dir=$1
out_dir=$2
[[ "$version" =~ ^[0-9]{1,15}$ ]] || { echo "version must be a non-negative integer" >&2; exit 2; }
[ -d "$source_dir" ] || { echo "no such folder: $source_dir" >&2; exit 1; }
[ -z "$key" ] || [ -r "$key" ] || { echo "cannot read key: $key" >&2; exit 1; }

# The names the engine and the updater accept.
name_pattern='^[A-Za-z0-9][A-Za-z0-9_-]{0,62}\.(hdb|hsb|ndb|ldb|cvd|cld|cdb|fp|sfp|ign2|pdb|wdb)$'

mkdir -p "$out_dir"
source_dir=$(cd "$source_dir" && pwd -P)
out_dir=$(cd "$out_dir" && pwd -P)

names=()
while IFS= read -r -d '' path; do
    name=${path##*/}
    [[ "$name" =~ $name_pattern ]] && names+=("$name")
done < <(find "$source_dir" -maxdepth 1 -type f -print0)
[ ${#names[@]} -gt 0 ] || { echo "no database files in $source_dir" >&2; exit 1; }
mapfile -t names < <(printf '%s\n' "${names[@]}" | LC_ALL=C sort)

if [ "$source_dir" != "$out_dir" ]; then
    # Files of an earlier build that the source no longer has must not stay beside the new index.
    while IFS= read -r -d '' path; do
        name=${path##*/}
        [[ "$name" =~ $name_pattern ]] && rm -f -- "$path"
    done < <(find "$out_dir" -maxdepth 1 -type f -print0)
    for name in "${names[@]}"; do
        cp -- "$source_dir/$name" "$out_dir/$name"
    done
fi
rm -f -- "$out_dir/idx.sig"

tmp=$(mktemp "$out_dir/.idx.XXXXXX")
trap 'rm -f -- "$tmp"' EXIT
{
    printf '{"format":"harlix-definitions-index","version":%s,"files":[' "$version"
    separator=""
    for name in "${names[@]}"; do
        size=$(stat -c %s -- "$out_dir/$name")
        sha=$(sha256sum -- "$out_dir/$name" | cut -d' ' -f1)
        printf '%s{"name":"%s","size":%s,"sha256":"%s"}' "$separator" "$name" "$size" "$sha"
        separator=","
    done
    printf ']}\n'
} >"$tmp"
chmod 644 -- "$tmp"
mv -f -- "$tmp" "$out_dir/idx"
trap - EXIT

if [ -n "$key" ]; then
    openssl pkeyutl -sign -rawin -inkey "$key" -in "$out_dir/idx" -out "$out_dir/idx.sig"
    [ "$(stat -c %s "$out_dir/idx.sig")" -eq 64 ] || { echo "signing did not give an Ed25519 signature" >&2; exit 1; }
fi
echo "definitions: ${#names[@]} files, version $version, in $out_dir"
