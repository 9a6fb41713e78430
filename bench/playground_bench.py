#!/usr/bin/env python3
"""The playground page's paint time beside the native one-thread figure.

    playground_bench.py PAGE LIBQUENVARO [--repeats N]

PAGE is docs/playground/index.html with its engine built
(scripts/playground.sh); LIBQUENVARO the native C interface's library
(e.g. build/test-g++/capi/libquenvaro.so).  For each size and shape, the
median time of quenvaro_paint: in headless Chromium (the WebAssembly engine,
its simd128 kernel row, one thread, as the page's status line reports it), and
natively on one thread (OMP_NUM_THREADS=1) with the portable kernel and
with the build the dispatch chooses.  A benchmark, not a test: the figures
are the machine's.
"""
import argparse
import ctypes
import json
import os
import statistics
import subprocess
import sys
import time

SIZES = [(640, 360), (1920, 1080)]
SHAPES = ["linear", "radial", "conic"]


class Image(ctypes.Structure):
    _fields_ = [("pixels", ctypes.c_void_p), ("bytes", ctypes.c_uint64),
                ("width", ctypes.c_double), ("height", ctypes.c_double), ("stride", ctypes.c_double),
                ("order", ctypes.c_int32), ("x", ctypes.c_double), ("y", ctypes.c_double),
                ("w", ctypes.c_double), ("h", ctypes.c_double)]


class Gradient(ctypes.Structure):
    _fields_ = [("shape", ctypes.c_int32), ("angle", ctypes.c_double), ("scale", ctypes.c_double),
                ("ends", ctypes.c_int32), ("reverse", ctypes.c_int32), ("offset", ctypes.c_double),
                ("softness", ctypes.c_double), ("cyan_shift", ctypes.c_double),
                ("opacity", ctypes.c_double), ("cx", ctypes.c_double), ("cy", ctypes.c_double)]


def native_times(library, repeats):
    """{"WxH shape": median ms} of this process's quenvaro_paint."""
    lib = ctypes.CDLL(library)
    out = {}
    for width, height in SIZES:
        buffer = (ctypes.c_uint32 * (width * height))()
        for shape in SHAPES:
            image, gradient = Image(), Gradient()
            lib.quenvaro_image_init(ctypes.byref(image))
            image.pixels = ctypes.cast(buffer, ctypes.c_void_p)
            image.width, image.height = width, height
            lib.quenvaro_gradient_init(ctypes.byref(gradient))
            gradient.shape, gradient.angle, gradient.softness = SHAPES.index(shape), 0.5, 70
            times = []
            for _ in range(repeats):
                start = time.perf_counter()
                lib.quenvaro_paint(ctypes.byref(image), ctypes.byref(gradient), None)
                times.append((time.perf_counter() - start) * 1000)
            out["%dx%d %s" % (width, height, shape)] = statistics.median(times)
    return out


def page_times(page, repeats):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "playground"))
    import tempfile
    from page_test import RESET, chromium_driver
    from selenium.webdriver.support.ui import WebDriverWait
    folder = tempfile.mkdtemp(prefix="quenvaro-bench-")
    driver = chromium_driver(folder)
    out = {}
    try:
        driver.get("file://" + os.path.abspath(page))
        WebDriverWait(driver, 30).until(lambda d: d.execute_script("return window.quenvaroPlayground.ready"))
        for width, height in SIZES:
            for shape in SHAPES:
                times = driver.execute_script(
                    "const p = window.quenvaroPlayground, t = [];"
                    "for (let i = 0; i < arguments[1]; i++) { p.set(arguments[0]); t.push(p.paintMs()); }"
                    "return t;",
                    dict(RESET, width=width, height=height, shape=shape, angleDegrees=0.5 * 180 / 3.141592653589793,
                         softness=70), repeats)
                out["%dx%d %s" % (width, height, shape)] = statistics.median(times)
    finally:
        driver.quit()
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("library")
    parser.add_argument("--repeats", type=int, default=30)
    parser.add_argument("--native-only", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.native_only:
        print(json.dumps(native_times(args.library, args.repeats)))
        return 0
    # The pool and the kernel's choice are read once per process: a child each.
    native = {}
    for kernel in ("baseline", ""):
        env = dict(os.environ, OMP_NUM_THREADS="1", QUENVARO_KERNEL=kernel)
        child = subprocess.run([sys.executable, __file__, args.page, args.library, "--repeats",
                                str(args.repeats), "--native-only"], env=env, check=True,
                               capture_output=True, text=True)
        native[kernel or "chosen"] = json.loads(child.stdout)
    page = page_times(args.page, args.repeats)
    print("| size | shape | page (WebAssembly) ms | native baseline, 1 thread ms | native chosen build, 1 thread ms |")
    print("|---|---|---|---|---|")
    for key in page:
        size, shape = key.split()
        print("| %s | %s | %.2f | %.2f | %.2f |" % (size, shape, page[key], native["baseline"][key],
                                                    native["chosen"][key]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
