#!/usr/bin/env python3
"""Every function of our binaries can be unwound through.

An unwind entry that covers no bytes at the address where another function starts can be the one
the unwinder finds for that function; an exception thrown in it then ends the process. Reads the
unwind entries with readelf and fails on any such pair."""
import re
import subprocess
import sys
from pathlib import Path

ENTRY = re.compile(r"FDE cie=[0-9a-f]+ pc=([0-9a-f]+)\.\.([0-9a-f]+)")


def shadowed_starts(path):
    text = subprocess.run(["readelf", "--debug-dump=frames", str(path)], check=True,
                          capture_output=True, text=True).stdout
    empty, starts = set(), set()
    for begin, end in ENTRY.findall(text):
        if begin == end:
            empty.add(int(begin, 16))
        else:
            starts.add(int(begin, 16))
    return sorted(empty & starts)


def main():
    files = [Path(p) for p in sys.argv[1:]]
    binaries = []
    for f in files:
        binaries += sorted(f.glob("libmoss*.so*")) if f.is_dir() else [f]
    if not binaries:
        print("no binaries to read")
        return 1
    bad = 0
    for binary in binaries:
        for address in shadowed_starts(binary):
            print(f"{binary.name}: an empty unwind entry at 0x{address:x} hides the function there")
            bad += 1
    print(f"{len(binaries)} binaries read, {bad} hidden functions")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
