#!/usr/bin/env python3
"""Writes the seed corpora of line_fuzzer and paint_fuzzer into
fuzz/corpus/line/ and fuzz/corpus/paint/.

Each seed is a call in its fuzzer's input format (see the top of
line_fuzzer.cpp and paint_fuzzer.cpp); the kinds below follow the Kind
enumeration of lua_values.h.  Run it again after changing either format.
"""
import os
import struct

NIL, BOOLEAN, RAW, SPECIAL, SMALL, WIDE, STRING, NUMERIC_STRING, TABLE, FULL, LIGHT, NULL, CFUNC, OBJECT = range(14)
# Indices into kSpecialNumbers and kNumericStrings.
S_NAN, S_INF, S_NINF, S_MAX, S_DENORM, S_INT_MAX = 11, 13, 14, 15, 18, 20


def small(v, sixteenths=0):
    return bytes([SMALL, v & 0xFF, sixteenths])


def raw(v):
    return bytes([RAW]) + struct.pack("<d", v)


def special(i):
    return bytes([SPECIAL, i])


def wide(v):
    return bytes([WIDE]) + struct.pack("<H", v)


def full(size):
    return bytes([FULL]) + struct.pack("<H", size)


def numeric(i):
    return bytes([NUMERIC_STRING, i])


def string(s):
    return bytes([STRING, len(s)]) + s


def call(*args):
    return bytes([len(args)]) + b"".join(args)


SEEDS = {
    "no-arguments": call(),
    "buffer-only": call(bytes([LIGHT])),
    "light-linear-8x4": call(bytes([LIGHT]), small(8), small(4), small(100), small(1),
                             raw(0.5), small(0), small(0), small(0), small(0), small(0)),
    "light-radial-fractional": call(bytes([LIGHT]), small(7, 10), small(3), small(30), raw(2.5),
                                    raw(0.7), small(1), small(1), small(10), small(1), raw(0.05)),
    "full-exact-7x3": call(full(84), small(7), small(3), small(0), small(1)),
    "full-too-small-7x3": call(full(80), small(7), small(3), small(0), small(1)),
    "full-huge-sizes": call(full(16), special(S_INT_MAX), special(S_INT_MAX)),
    "numeric-strings": call(bytes([LIGHT]), numeric(0), numeric(1), numeric(8), numeric(6),
                            numeric(10), numeric(4), numeric(9)),
    "nan-width": call(bytes([LIGHT]), special(S_NAN), small(4), small(50), small(2)),
    "non-finite-parameters": call(bytes([LIGHT]), small(16), small(9), special(S_INF),
                                  special(S_NINF), special(S_NAN), special(S_MAX),
                                  special(S_DENORM), special(S_NAN), special(S_INF), special(S_NINF)),
    "table-as-buffer": call(bytes([TABLE, 0]), small(4), small(2)),
    "null-light-userdata": call(bytes([NULL]), small(1), small(1)),
    "extra-arguments": call(bytes([LIGHT]), wide(300), small(2), small(20), small(-3), raw(-1.25),
                            bytes([BOOLEAN, 1]), small(2), small(-40), small(1), raw(0.3),
                            bytes([NIL]), bytes([CFUNC]), string(b"extra")),
    "object-as-buffer": call(bytes([OBJECT]) + struct.pack("<H", 84) + bytes([0]), small(7), small(3)),
    "object-tostring-fails": call(bytes([OBJECT]) + struct.pack("<H", 4) + bytes([2]), small(1), small(1)),
    "wide-single-row": call(bytes([LIGHT]), wide(65535), small(1), small(0), small(3)),
}

# Quenvaro.paint: argument 1's kind, the form of argument 2 and the
# options' entries (see paint_fuzzer.cpp).
P_LIGHT, P_FULL, P_OBJECT, P_NULL, P_NUMBER = range(5)
P_TABLE, P_INHERITED, P_STRING, P_EXTRA = 0, 5, 6, 7
KEYS = ["width", "height", "stride", "order", "x", "y", "w", "h", "shape", "angle", "scale",
        "ends", "reverse", "offset", "softness", "cyan_shift", "opacity", "cx", "cy", "colour"]
STRINGS = ["bgra", "rgba", "argb", "abgr", "linear", "radial", "repeat", "saturate", "RGBA", "", "8",
           "conic"]


def opt(key, value):
    return bytes([KEYS.index(key)]) + value


def p_bool(v):
    return bytes([0, 1 if v else 0])


def p_whole(v):
    return bytes([2, v & 0xFF, 0])


def p_wide(v):
    return bytes([3]) + struct.pack("<H", v)


def p_string(v):
    return bytes([4, STRINGS.index(v)])


def p_raw(v):
    return bytes([5]) + struct.pack("<d", v)


def paint(buffer, form, *options):
    return buffer + bytes([form, len(options)]) + b"".join(options)


PAINT_SEEDS = {
    "whole-7x3": paint(bytes([P_LIGHT]), P_TABLE, opt("width", p_whole(7)), opt("height", p_whole(3))),
    "rectangle-argb": paint(bytes([P_LIGHT]), P_TABLE, opt("width", p_whole(40)),
                                  opt("height", p_whole(9)), opt("stride", p_whole(45)),
                                  opt("order", p_string("argb")), opt("x", p_whole(3)),
                                  opt("y", p_whole(2)), opt("w", p_whole(33)), opt("h", p_whole(5)),
                                  opt("shape", p_string("radial")), opt("angle", p_raw(0.7)),
                                  opt("scale", p_raw(2.5)), opt("ends", p_string("saturate")),
                                  opt("reverse", p_bool(True)), opt("offset", p_whole(10)),
                                  opt("softness", p_whole(30)), opt("cyan_shift", p_raw(0.05))),
    "full-exact-stride": paint(bytes([P_FULL]) + struct.pack("<H", 4 * 10 * 4), P_TABLE,
                                     opt("width", p_whole(8)), opt("height", p_whole(4)),
                                     opt("stride", p_whole(10)), opt("order", p_string("rgba"))),
    "full-too-small": paint(bytes([P_FULL]) + struct.pack("<H", 4 * 10 * 4 - 1), P_TABLE,
                                  opt("width", p_whole(8)), opt("height", p_whole(4)),
                                  opt("stride", p_whole(10))),
    "wide-row": paint(bytes([P_LIGHT]), P_TABLE, opt("width", p_wide(65535)),
                            opt("height", p_whole(1)), opt("x", p_wide(1000)), opt("order", p_string("abgr"))),
    "unknown-option": paint(bytes([P_LIGHT]), P_TABLE, opt("width", p_whole(8)),
                                  opt("height", p_whole(4)), opt("colour", p_whole(3))),
    "object": paint(bytes([P_OBJECT]) + struct.pack("<H", 128) + bytes([0]), P_TABLE,
                          opt("width", p_whole(8)), opt("height", p_whole(4))),
    "extra-argument": paint(bytes([P_LIGHT]), P_EXTRA, opt("width", p_whole(8)), opt("height", p_whole(4))),
    "conic-over": paint(bytes([P_LIGHT]), P_TABLE, opt("width", p_whole(24)), opt("height", p_whole(9)),
                        opt("shape", p_string("conic")), opt("opacity", p_whole(50)),
                        opt("cx", p_raw(2.5)), opt("cy", p_whole(1))),
    "inherited-options": paint(bytes([P_LIGHT]), P_INHERITED, opt("width", p_whole(8)),
                               opt("height", p_whole(4)), opt("order", p_string("rgba")),
                               opt("colour", p_whole(3))),
}

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
for folder, seeds in (("line", SEEDS), ("paint", PAINT_SEEDS)):
    os.makedirs(os.path.join(here, folder), exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(here, folder, name), "wb") as f:
            f.write(data)
