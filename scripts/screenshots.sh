#!/usr/bin/env bash
# Goes through a whole recovery of a generated disk image with the window's own controls, rendered on a
# virtual X display, and saves into FOLDER (default build/screenshots): a picture of each tab after its
# step (tab1.png, tab2.png after the scan, tab3.png after the analysis, tab4.png after SEARCH MORE and
# CHECK, tab4-mdf.png after CREATE MDF), of the successor dialog with its candidates (dialog.png), of
# tab I with the recovery steps (tab1-steps.png) and of the About window (about.png); and the rebuilt
# file rebuilt.mdf, which must be byte-identical to the one vorthal-cli recover writes for the image.
# The image holds a demonstration database in three fragments out of order, and a second copy of its
# middle fragment, which makes the analysis by hand ask for the successor.
# Usage: scripts/screenshots.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build/screenshots}
build=${VORTHAL_BUILD_DIR:-build}

scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target vorthal-screenshots vorthal-make-database vorthal-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tests/fixtures/vorthal-make-database" "$work/demo.mdf" 400
# Pages 0-99 at sector 2048, pages 250-399 at sector 12000, pages 100-249 at sectors 20000 and 26000.
truncate -s 16M "$work/disk.img"
dd if="$work/demo.mdf" of="$work/disk.img" bs=512 seek=2048 count=1600 conv=notrunc status=none
dd if="$work/demo.mdf" of="$work/disk.img" bs=512 skip=4000 seek=12000 count=2400 conv=notrunc status=none
dd if="$work/demo.mdf" of="$work/disk.img" bs=512 skip=1600 seek=20000 count=2400 conv=notrunc status=none
dd if="$work/demo.mdf" of="$work/disk.img" bs=512 skip=1600 seek=26000 count=2400 conv=notrunc status=none

mkdir -p "$folder"
QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
    "$build/app/vorthal-screenshots" "$folder" "$work/disk.img"
"$build/cli/vorthal-cli" recover "$work/disk.img" -o "$work/cli" >/dev/null
cli_files=("$work"/cli/*.mdf)
if [ "${#cli_files[@]}" -ne 1 ] || ! cmp "$folder/rebuilt.mdf" "${cli_files[0]}"; then
    echo "the window's rebuilt file differs from vorthal-cli's" >&2
    exit 1
fi
echo "rebuilt.mdf is byte-identical to vorthal-cli's $(basename "${cli_files[0]}")"
echo "Pictures in $folder:"
ls -1 "$folder"
