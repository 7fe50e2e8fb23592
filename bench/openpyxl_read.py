#!/usr/bin/env python3
"""The reference reading of bench_bill_xlsx (run by it, not by hand): openpyxl in read-only mode
over every sheet of a workbook, each cell's value turned into text and the cells of a row joined by
TABs, as the client's reader does. Prints the best processor time of `runs` readings in seconds,
the length of the text and the best wall-clock time, as "seconds chars wall" (processor time, so a
busy machine leaves the figure as a quiet one gives it).

    bench/openpyxl_read.py WORKBOOK [RUNS]

Needs Debian's python3-openpyxl (not installed by scripts/setup)."""

import sys
import time

import openpyxl


def read(path):
    book = openpyxl.load_workbook(path, read_only=True, data_only=True)
    parts = []
    for sheet in book.worksheets:
        parts.append("[表：%s]" % sheet.title)
        for row in sheet.iter_rows(values_only=True):
            cells = [str(v).strip() for v in row if v is not None and str(v).strip()]
            if cells:
                parts.append("\t".join(cells))
    book.close()
    return "\n".join(parts)


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    best = None
    best_wall = None
    text = ""
    for _ in range(runs):
        start = time.process_time()
        start_wall = time.perf_counter()
        text = read(path)
        elapsed = time.process_time() - start
        wall = time.perf_counter() - start_wall
        best = elapsed if best is None else min(best, elapsed)
        best_wall = wall if best_wall is None else min(best_wall, wall)
    print("%.6f %d %.6f" % (best, len(text), best_wall))


if __name__ == "__main__":
    main()
