#!/usr/bin/env python3
"""Prints the lines of a scan info file (or its checkpoint) as plain text.

Each line is enciphered on its own and starts with a random byte, so two files with the same
fragments differ byte for byte; their deciphered lines do not. Used by tests and benchmarks that
compare scans.

    scripts/decipher_scan_info.py SCANINFO
"""
import sys

KEY = b"VARDO"


def decipher(text):
    prev, out = int(text[:2], 16), bytearray()
    for k, i in enumerate(range(2, len(text), 2)):
        c = int(text[i:i + 2], 16)
        v = c ^ KEY[k % len(KEY)]
        out.append(v - prev if prev < v else v - prev + 255)
        prev = c
    return out.decode("utf-8", "replace")


with open(sys.argv[1], "rb") as scan_info:
    for line in scan_info.read().decode("ascii").split("\r\n"):
        if line:
            print(decipher(line))
