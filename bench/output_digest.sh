#!/usr/bin/env bash
# What vorthal-cli makes of a set of images, as one line per output with its sha256: the scan
# info file at step 1 and at the default step (deciphered, since every line starts with a random
# byte), the rebuilt files, and recover's standard output. Two builds produce the same outputs
# when their digests are equal:
#
#   bench/output_digest.sh CLI IMAGE... > before.txt   (then again with the new build; diff)
set -euo pipefail
cli=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

decipher=$(cd "$(dirname "$0")/../scripts" && pwd)/decipher_scan_info.py
decipher() { python3 "$decipher" "$1"; }

for image in "$@"; do
    name=$(basename "$image")
    for step in 1 default; do
        options=()
        [ "$step" = default ] || options=(--step "$step")
        "$cli" scan "$image" "${options[@]}" -o "$work/scan.info" >/dev/null 2>&1 || echo "$name scan-$step failed"
        echo "$name scan-$step $(decipher "$work/scan.info" | sha256sum | cut -c1-16)"
    done
    rm -rf "$work/out"
    "$cli" recover "$image" -o "$work/out" >"$work/recover.txt" 2>/dev/null || true
    echo "$name recover-stdout $(sed "s#$work#WORK#g" "$work/recover.txt" | sha256sum | cut -c1-16)"
    for file in "$work"/out/*; do
        [ -f "$file" ] && echo "$name $(basename "$file") $(sha256sum <"$file" | cut -c1-16)"
    done
done
