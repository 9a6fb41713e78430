#!/usr/bin/env python3
"""Two builds of quenvaro_bench in turn, the best rate of each.

    scripts/compare_bench.py BEFORE AFTER FILTER [RUNS] [CPU]

BEFORE and AFTER are quenvaro_bench binaries (of two commits, say);
FILTER is a --benchmark_filter. Each runs RUNS times (5), the two
alternating so that the machine's load falls on both alike, pinned to
CPU when one is given (for one-thread rows: a pinned process has one
CPU, and the fill one thread). Prints a Markdown table of the best
Mpix/s of each and their ratio, of the first walk in the benchmark's
table that the filter ran (fill, or e.g. avx2 for FILTER ^avx2/).
"""
import collections
import re
import subprocess
import sys

ROW = re.compile(r"\| (\S[^|]*?) \| (\w+) \| (\d+x\d+) \| (\d+) \|(.*)")
RATE = re.compile(r"^[\d.]+$")


def rates(binary, flt, cpu):
    pin = ["taskset", "-c", cpu] if cpu else []
    out = subprocess.run(pin + [binary, "--benchmark_filter=" + flt, "--benchmark_min_time=0.2"],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        m = ROW.match(line)
        if not m:
            continue
        # The first column that ran: the filter's walk (the others are "-").
        for cell in m.group(5).split("|"):
            if RATE.match(cell.strip()):
                yield m.groups()[:4], float(cell)
                break


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    before, after, flt = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    cpu = sys.argv[5] if len(sys.argv) > 5 else ""
    best = {before: collections.defaultdict(float), after: collections.defaultdict(float)}
    order = []
    for _ in range(runs):
        for binary in (before, after):
            for key, rate in rates(binary, flt, cpu):
                if key not in order:
                    order.append(key)
                best[binary][key] = max(best[binary][key], rate)
    print("| call | shape | size | threads | before Mpix/s | after Mpix/s | after / before |")
    print("|---|---|---|---|---|---|---|")
    for key in order:
        a, b = best[before][key], best[after][key]
        ratio = "%.2f" % (b / a) if a and b else "-"
        print("| %s | %s | %s | %s | %.0f | %.0f | %s |" % (key + (a, b, ratio)))


if __name__ == "__main__":
    main()
