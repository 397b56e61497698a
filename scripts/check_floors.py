#!/usr/bin/env python3
"""Fails when an include climbs: every folder of the program stands on a floor, and a file may
include only files of its own folder or of folders on lower floors. The floors are the rows of
the layout table in README.md, from the bottom up; a row may name several folders, which then
stand side by side and include none of each other. Folders outside the table (tests, bench,
fuzz, scripts) are not floors: they may use any of them.

Usage: check_floors.py [ROOT]   (ROOT defaults to the repository this script lies in)
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+"', re.MULTILINE)
FLOOR_ROW = re.compile(r'^\|\s*(\d+)\s*\|([^|]+)\|')
FOLDER = re.compile(r'`([A-Za-z0-9_]+)/`')
SOURCES = ('.h', '.hpp', '.cpp', '.cc')


def read_floors(readme):
    """Folder name -> floor number, from the table rows "| N | `folder/` ... | ... |"."""
    floors = {}
    for line in readme.read_text(encoding='utf-8').splitlines():
        row = FLOOR_ROW.match(line)
        if row:
            for folder in FOLDER.findall(row.group(2)):
                floors[folder] = int(row.group(1))
    return floors


def climbing_includes(root, floors):
    for folder, floor in sorted(floors.items()):
        for path in sorted((root / folder).rglob('*')):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            text = path.read_text(encoding='utf-8', errors='replace')
            for match in INCLUDE.finditer(text):
                target = match.group(1)
                if target == folder or target not in floors:
                    continue
                if floors[target] >= floor:
                    line = text.count('\n', 0, match.start()) + 1
                    yield (f'{path.relative_to(root)}:{line}: {folder}/ (floor {floor}) includes '
                           f'{target}/ (floor {floors[target]})')


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    floors = read_floors(root / 'README.md')
    if not floors:
        print(f'{root / "README.md"}: no floors in its layout table', file=sys.stderr)
        return 1
    climbs = list(climbing_includes(root, floors))
    for climb in climbs:
        print(climb, file=sys.stderr)
    if climbs:
        print(f'{len(climbs)} include(s) climb a floor: move the piece down or turn the dependency around',
              file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
