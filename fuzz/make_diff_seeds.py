#!/usr/bin/env python3
"""Writes the seed corpus of fill_diff_fuzzer into fuzz/corpus/fill_diff/.

Each seed is a call and a buffer size in the fuzzer's input format (see the
top of fill_diff_fuzzer.cpp): one seed per path of the fill and per kind of
call that reaches a different part of the kernels.  Run it again after
changing that format.
"""
import os
import struct

# Indices into kSpecial of fill_diff_fuzzer.cpp.
S_ZERO, S_SIXTH, S_1E300 = 0, 5, 13
RUNS_4 = 0x30
FRACTIONAL_BOTH, GAP_3, NO_REUSE, BAND_FORCED = 0x03, 0x0C, 0x40, 0x80


def special(i):
    return bytes([0, i])


def small(v):
    return bytes([1, (v + 128) & 255])


def raw(d):
    return bytes([3]) + struct.pack('<d', d)


def seed(name, cols, rows, flags, band_on, fraction, params):
    data = struct.pack('<H', cols - 1) + bytes([rows - 1, flags, band_on, fraction])
    data += b''.join(params)
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(data)


def changed(base, index, value):
    p = list(base)
    p[index] = value
    return p


OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'fill_diff')
os.makedirs(OUT, exist_ok=True)
# softness %, scale, angle, reverse, shape, offset %, ends, cyan shift
SOFTNESS, SCALE, ANGLE, REVERSE, SHAPE, OFFSET, ENDS, CYAN = range(8)
ordinary = [small(60), raw(1.5), raw(0.5), small(0), small(0), small(10), small(1), raw(0.05)]
radial = changed(ordinary, SHAPE, small(1))
seed('linear-ordinary-61x33', 61, 33, RUNS_4, 0, 0, ordinary)
seed('radial-mirror-40x34-4runs', 40, 34, RUNS_4, 0, 0, radial)
seed('radial-fractional-gap', 40, 34, FRACTIONAL_BOTH | GAP_3, 0, 128, radial)
seed('linear-angle0-repeated-rows', 100, 20, 0x10, 0, 0, changed(ordinary, ANGLE, special(S_ZERO)))
seed('scale0-constant', 30, 7, 0x20, 0, 0, changed(ordinary, SCALE, special(S_ZERO)))
seed('huge-scale-nan-lanes', 64, 9, BAND_FORCED, 1, 0,
     changed(changed(ordinary, SCALE, special(S_1E300)), ANGLE, special(S_ZERO)))
seed('fast-changing-band-rows-on-no-reuse', 250, 5, NO_REUSE | BAND_FORCED, 1, 0,
     changed(ordinary, SCALE, raw(1e6)))
seed('cyan-at-third', 200, 3, BAND_FORCED, 1, 0,
     changed(changed(ordinary, CYAN, special(S_SIXTH)), SOFTNESS, small(0)))
TABLE_ON = 0x08
seed('linear-colour-table-on-wide', 256, 40, RUNS_4, TABLE_ON, 0, ordinary)
seed('linear-colour-table-on-fractional-no-reuse', 255, 17, FRACTIONAL_BOTH | NO_REUSE, TABLE_ON, 77,
     changed(changed(ordinary, SOFTNESS, small(100)), CYAN, special(S_ZERO)))
