#!/usr/bin/env python3
"""Draws docs/speed.png from the fill benchmark's JSON.

    scripts/plot_speed.py BENCH.json OUT.png

BENCH.json is what quenvaro_bench writes with --benchmark_out (scripts/bench.sh
writes build/bench/fill.json).  The plot is the throughput table's main
rows: the ordinary call, each shape and size, on one thread and on all of
them, the median Mpix/s of each walk measured (the production fill, each
kernel build painting every pixel, the kernel as it was, the plain walk),
on a logarithmic scale.  gnuplot (Debian's gnuplot-nox) draws it.
"""
import json
import os
import subprocess
import sys
import tempfile

WALKS = ["fill", "fill-avx2", "native", "avx512", "avx2", "avx2-auto", "baseline", "plain"]


def medians(path):
    """{(walk, call, shape, size, threads): Mpix/s} of the median aggregates."""
    with open(path) as f:
        report = json.load(f)
    rates = {}
    for b in report["benchmarks"]:
        if b.get("run_type") != "aggregate" or b.get("aggregate_name") != "median":
            continue
        # walk/call/shape/WxH/threads:N, and /real_time after it
        walk, call, shape, size, threads = b["run_name"].split("/")[:5]
        rates[(walk, call, shape, size, int(threads.split(":")[1]))] = b["Mpix/s"]
    return rates


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rates = medians(sys.argv[1])
    groups = sorted({(shape, size, threads) for (walk, call, shape, size, threads) in rates
                     if call == "ordinary" and size != "64x64"},
                    key=lambda g: (g[0], int(g[1].split("x")[0]), g[2]))
    walks = [w for w in WALKS if any(k[0] == w for k in rates)]
    if not groups or not walks:
        sys.exit("plot_speed.py: no ordinary calls in " + sys.argv[1])
    with tempfile.NamedTemporaryFile("w", suffix=".dat", delete=False) as data:
        data.write("group " + " ".join('"%s"' % w for w in walks) + "\n")
        for shape, size, threads in groups:
            label = "%s %s, %d thread%s" % (shape, size, threads, "" if threads == 1 else "s")
            row = [rates.get((w, "ordinary", shape, size, threads)) for w in walks]
            data.write('"%s" ' % label + " ".join("%.1f" % r if r else "NaN" for r in row) + "\n")
    script = """
set terminal pngcairo size 1100,520 font "sans,10"
set output "%s"
set title "The ordinary call (softness 60, scale 1.5, angle 0.5): megapixels a second, more is faster"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 noborder
set logscale y
set yrange [10:*]
set ylabel "Mpix/s (log scale)"
set grid ytics
set key top left horizontal
set xtics rotate by -20 nomirror
set rmargin 18
plot for [i=2:%d] "%s" using i:xtic(1) title columnheader(i)
""" % (sys.argv[2], len(walks) + 1, data.name)
    try:
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    finally:
        os.unlink(data.name)


if __name__ == "__main__":
    main()
