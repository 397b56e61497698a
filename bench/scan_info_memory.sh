#!/usr/bin/env bash
# Peak memory of loading scan info files of 1, 2 and 4 million lines, beside their size, and of a
# damaged file of one endless line; the time of keeping a checkpoint of 2 million lines.
# Usage: bench/scan_info_memory.sh BUILD_DIR [FOLDER]
set -euo pipefail
tool=$1/bench/vorthal_scan_info_load
dir=${2:-/tmp/vorthal-bench/scan-info}
mkdir -p "$dir"
uptime
for lines in 1000000 2000000 4000000; do
    "$tool" write "$dir/$lines.info" "$lines"
    echo "$lines lines, $(($(stat -c %s "$dir/$lines.info") >> 20)) MiB of file: $("$tool" load "$dir/$lines.info")"
done
head -c $((512 << 20)) /dev/zero | tr '\0' 'A' >"$dir/endless.info"
echo "one line of 512 MiB: $("$tool" load "$dir/endless.info")"
"$tool" checkpoint "$dir/checkpoint" 2000000
rm -f "$dir"/*.info "$dir/checkpoint"
