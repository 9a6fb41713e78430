#!/usr/bin/env python3
"""The playground page in headless Chromium, opened from the file system.

    page_test.py PAGE HOST [--screenshot OUT.png]

PAGE is docs/playground/index.html with its engine built beside it; HOST is
a native quenvaro-host with its module.  Checks that the page loads with no
console error; that for each call of a table the canvas (read back through
the page) holds the very bytes the native host paints for the call the page
shows; that setting controls repaints and changes the call shown; that a
typed value the page cannot use is marked on its field and not painted, one
it paints otherwise says so, a refused call and a cropped or empty picture
are said; that over a picture, a PNG of each kind the page reads itself
among them, the words are the host's, at an opacity too; that a double click
puts the centre and emptied fields put it back in the middle; and that the
page's PNG download holds the same pixels as the host's run of the copied
call.  The copied forms run as they stand: the script by the command on its
first line, the --paint line, the QuenvaroLine script and the C program
(built by its own pkg-config line against HOST's build's quenvaro.h and
libquenvaro, and as strict C99 for its words), each the page's pixels, or
the page's message for a refused call; the QuenvaroLine script, where its
arguments cannot say the call (the conic shape, an opacity, a centre), is
not offered and the note says why.  The address holds the call: opened afresh
it paints the same words, back and forward follow the changes, a live change
is one entry and a value it cannot use is marked on its field; an address
from before an option paints its default.  Each look paints its gallery row's
call, Reset the defaults, and each option's help has
src/capi/option_list.h's words.  With --screenshot, also writes a picture of
the page.
"""
import argparse
import base64
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

# Each row a call the page paints: the fields of its `set`, on odd sizes
# (not multiples of a vector width) and the presets; every byte order, the
# rectangle, every shape, both ends, and every gradient option away from
# its default somewhere: the centre fractional, negative and outside the
# picture, the opacity partial and 0 (the blank canvas kept).
CALLS = [
    ("defaults, odd size", dict(width=37, height=23)),
    ("tilted smoothstep", dict(width=320, height=180, angleDegrees=29, softness=0)),
    ("reversed, steep, offset", dict(width=101, height=57, angleDegrees=115, reverse=True, offset=40)),
    ("saturated, scaled", dict(width=64, height=64, ends="saturate", scale=1.7, angleDegrees=-40)),
    ("radial rings, cyan moved", dict(width=129, height=77, shape="radial", scale=3, cyan_shift=0.07)),
    ("radial inside out, rgba", dict(width=90, height=45, shape="radial", scale=-1, order="rgba")),
    ("rectangle, argb", dict(width=200, height=120, order="argb", softness=60,
                             rect=dict(x=13, y=70, w=150, h=31))),
    ("radial rectangle, abgr", dict(width=75, height=75, order="abgr", shape="radial",
                                    rect=dict(x=0, y=5, w=75, h=64), cyan_shift=-0.12)),
    ("preset 640x360, angle 300", dict(width=640, height=360, angleDegrees=300, offset=12.5)),
    ("colour wheel, odd size", dict(width=37, height=23, shape="conic")),
    ("conic from 200°, saturated, off centre", dict(width=101, height=57, shape="conic", angleDegrees=200,
                                                   ends="saturate", scale=2, cx=20.5, cy=-7)),
    ("conic reversed, centre right of it, rgba, opacity 35",
     dict(width=90, height=45, shape="conic", reverse=True, offset=10, cx=130, cy=22.25, order="rgba",
          opacity=35)),
    ("radial off centre in a rectangle, argb", dict(width=120, height=80, order="argb", shape="radial",
                                                    rect=dict(x=10, y=7, w=90, h=60), cx=0, cy=59.5,
                                                    scale=1.5)),
    ("conic rectangle, abgr, eased, cyan moved", dict(width=75, height=75, order="abgr", shape="conic",
                                                      rect=dict(x=3, y=5, w=64, h=61), softness=0,
                                                      cyan_shift=0.1, cx=12)),
    ("opacity 0, the canvas kept", dict(width=33, height=21, shape="radial", opacity=0)),
    ("linear with a centre, opacity 99", dict(width=64, height=40, angleDegrees=30, cx=3, cy=200, opacity=99)),
]

RESET = dict(order="bgra", rect=None, shape="linear", angleDegrees=0, scale=1, ends="repeat",
             reverse=False, offset=0, softness=100, cyan_shift=0, opacity=100, cx=None, cy=None)

# Each row a value typed into a field of a 320x180 call (the keys after the
# field is cleared, then the field left), what the field then holds, what
# its note says, and the call's value for it as painted, or None where
# nothing is painted (the field marked, the canvas and the call shown as
# before).  Chromium keeps "1e" or "-" in a number field as text, whose value
# reads "" (it refuses to take letters at all).
TYPED = [
    ("a width over the longest side", "width", "100000", "4096", "painted at 4096", 4096),
    ("a height over the longest side", "height", "4097", "4096", "(4097 typed)", 4096),
    ("a width of 0", "width", "0", "0", "below 1", None),
    ("a negative height", "height", "-5", "-5", "below 1", None),
    ("a width of part of a pixel", "width", "12.5", "12.5", "not a whole number", None),
    ("an empty height", "height", "", "", "empty", None),
    ("text for a width", "width", "1e", "", "not a number", None),
    ("an empty scale", "scale", "", "", "empty", None),
    ("text for a scale", "scale", "-", "", "not a number", None),
    ("an empty rectangle x", "rx", "", "", "empty", None),
    ("text for a cx", "cx", "1e", "", "not a number", None),
    ("a cx left of the rectangle, part of a pixel", "cx", "-40.5", "-40.5", "", -40.5),
    ("a cy far below it", "cy", "1000", "1000", "", 1000),
]

# The names the status line gives the fields above, and the call's value
# that each sets.
NAMES = dict(width="width", height="height", scale="scale", rx="rectangle x", cx="cx", cy="cy")
TYPED_CALL = dict(width=lambda c: c["width"], height=lambda c: c["height"], scale=lambda c: c["scale"],
                  rx=lambda c: c["rect"]["x"], cx=lambda c: c["cx"], cy=lambda c: c["cy"])

def fnv1a(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def png_rgba(data):
    """The RGBA bytes of an 8-bit RGBA, non-interlaced PNG (the host's and
    the page's), and its size."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            assert body[8:13] == bytes([8, 6, 0, 0, 0]), "not 8-bit RGBA, non-interlaced"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, out, prev = zlib.decompress(idat), width * 4, bytearray(), bytearray(width * 4)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += row
        prev = row
    return bytes(out), width, height


def bgra_memory(rgba):
    """The bytes in memory of the words 0xAARRGGBB whose colours are `rgba`."""
    return memory_in(rgba, "bgra")


def png_of(width, height, colour, samples):
    """An 8-bit, non-interlaced PNG of colour type `colour` holding
    `samples`, its rows filtered by each of the five filters in turn."""
    channels = {0: 1, 4: 2, 2: 3, 6: 4}[colour]
    stride, raw, prev = width * channels, bytearray(), bytes(width * channels)
    for y in range(height):
        row, kind = samples[y * stride:(y + 1) * stride], y % 5
        raw.append(kind)
        for i in range(stride):
            a = row[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            p = a + b - c
            paeth = a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else b if abs(p - b) <= abs(p - c) else c
            raw.append((row[i] - [0, a, b, (a + b) // 2, paeth][kind]) & 255)
        prev = row

    def chunk(kind, body):
        return len(body).to_bytes(4, "big") + kind + body + zlib.crc32(kind + body).to_bytes(4, "big")
    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, colour, 0, 0, 0])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw)))
            + chunk(b"IEND", b""))


def memory_in(rgba, order):
    """The bytes in memory of the pixels `rgba` in the byte order `order`."""
    memory = bytearray(len(rgba))
    for i, channel in enumerate(order):
        memory[i::4] = rgba["rgba".index(channel)::4]
    return bytes(memory)


def host_command(host, line, folder):
    """The page's quenvaro-host command line, `line`, with `host` for
    quenvaro-host and its out.png in `folder`; the script it names, if
    any, there too.  Returns the command and the output's path."""
    words = shlex.split(line)
    assert words[0] == "quenvaro-host" and "--out" in words, line
    out = os.path.join(folder, "out.png")
    words[0], words[words.index("--out") + 1] = host, out
    if words[-1].endswith(".lua"):
        words[-1] = os.path.join(folder, words[-1])
    return words, out


def run_script(host, script_text, folder):
    """Runs the page's whole script with the command on its first line;
    returns the finished process and the output's path."""
    first = script_text.split("\n", 1)[0]
    assert first.startswith("-- quenvaro-host "), first
    words, out = host_command(host, first[3:], folder)
    with open(words[-1], "w") as f:
        f.write(script_text + "\n")
    if os.path.exists(out):
        os.remove(out)
    return subprocess.run(words, capture_output=True, text=True, cwd=folder), out


def host_paints(host, script_text, width, height, folder):
    """The RGBA bytes quenvaro-host writes when it runs the page's script
    with the command on its first line."""
    run, out = run_script(host, script_text, folder)
    assert run.returncode == 0, run.stderr
    with open(out, "rb") as f:
        rgba, w, h = png_rgba(f.read())
    assert (w, h) == (width, height), (w, h)
    return rgba


def notes_of(driver):
    """The notes the page shows on its fields, by the field's id: the text of
    the element each field's aria-describedby names, where it is shown."""
    return driver.execute_script(
        "const notes = {};"
        "for (const field of document.querySelectorAll('#controls [aria-describedby]')) {"
        "  const id = field.getAttribute('aria-describedby').split(' ').find((i) => i.endsWith('-note'));"
        "  const note = id && document.getElementById(id);"
        "  if (note && !note.hidden) notes[field.id] = note.textContent;"
        "}"
        "return notes;")


def chromium_driver(folder):
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("QUENVARO_CHROMIUM") or shutil.which("chromium") or "chromium"
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1280,1100",
                 "--user-data-dir=" + os.path.join(folder, "profile")):
        options.add_argument(flag)
    # Chromium refuses to start as root with its sandbox on.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver_path = os.environ.get("QUENVARO_CHROMEDRIVER") or shutil.which("chromedriver") or "chromedriver"
    return webdriver.Chrome(service=Service(driver_path), options=options)


# Calls whose copied forms are run: the script with the command on its
# first line, the --paint line, the QuenvaroLine script where there is one
# and the C program, each against the page's own pixels; and one the
# module refuses, whose message each form gives.
COPIED = [
    ("rectangle, rgba, radial", dict(width=61, height=43, order="rgba", shape="radial", softness=35,
                                     angleDegrees=10, rect=dict(x=5, y=4, w=50, h=30))),
    ("whole bgra, every gradient option", dict(width=53, height=29, angleDegrees=29, scale=1.5,
                                               ends="saturate", reverse=True, offset=12.5,
                                               softness=70, cyan_shift=-0.05)),
    ("abgr, mirrored", dict(width=17, height=9, order="abgr", scale=-1, offset=99.5)),
    ("refused: a rectangle right of the image", dict(width=40, height=30, rect=dict(x=41, y=0, w=1, h=1))),
    ("colour wheel alone", dict(width=21, height=13, shape="conic")),
    ("conic, opacity, a centre", dict(width=47, height=31, shape="conic", angleDegrees=-60, opacity=65,
                                      cx=10.5, cy=40, scale=1.5, softness=80)),
    ("radial off centre", dict(width=39, height=27, shape="radial", cx=5, cy=-3)),
    ("opacity alone", dict(width=25, height=15, opacity=40, offset=30)),
    ("linear with a centre it ignores", dict(width=30, height=20, angleDegrees=15, cx=2, cy=3)),
    ("conic in a rectangle, argb, centre outside", dict(width=44, height=36, order="argb", shape="conic",
                                                        rect=dict(x=4, y=6, w=30, h=25), cx=-8, cy=12.5,
                                                        opacity=80)),
    ("refused: opacity part of a percent", dict(width=20, height=10, opacity=50.5)),
    ("refused: opacity over 100", dict(width=20, height=10, shape="conic", opacity=101)),
]


def line_lacks(fields):
    """What a call uses that QuenvaroLine's arguments cannot say: the conic
    shape, an opacity, a centre the shape uses."""
    call = dict(RESET, **fields)
    centre = call["cx"] is not None or call["cy"] is not None
    return [what for what, used in (("conic shape", call["shape"] == "conic"),
                                    ("opacity", call["opacity"] != 100),
                                    ("centre", centre and call["shape"] != "linear")) if used]

# The C program's words, for the test: it is compiled with main renamed
# and run on the page's blank canvas, opaque black (ALPHA, the byte of
# alpha in a pixel), then its buffer written out.
C_DUMP = """#include <stdint.h>
#include <stdio.h>
extern uint32_t pixels[%(count)d];
int copied_main(void);
int main(void)
{
    size_t i;
    for (i = 0; i < sizeof pixels; i += 4)
        ((unsigned char*)pixels)[i + %(alpha)d] = 0xFF;
    if (copied_main() != 0)
        return 1;
    fwrite(pixels, sizeof pixels, 1, stdout);
    return 0;
}
"""


def check_copied_forms(driver, host, folder):
    """Each form the page shows, run as copied, paints the page's pixels or
    gives its refusal."""
    page = "return window.quenvaroPlayground."
    build = os.path.dirname(os.path.abspath(host))
    # A quenvaro.pc for the build's own header and library.
    with open(os.path.join(folder, "quenvaro.pc"), "w") as f:
        f.write("Name: quenvaro\nDescription: the build's\nVersion: 0\n"
                "Libs: -L%s -lquenvaro\nCflags: -I%s\n" % (os.path.join(build, "capi"), os.path.join(build, "include")))
    env = dict(os.environ, PKG_CONFIG_PATH=folder, LD_LIBRARY_PATH=os.path.join(build, "capi"))
    text = lambda id: driver.find_element(By.ID, id).text
    for name, fields in COPIED:
        status = driver.execute_script(page + "set(arguments[0])", dict(RESET, **fields))
        script, line, quenvaro_line, program = text("call-paint"), text("call-host"), text("call-line"), text("call-c")
        with open(os.path.join(folder, "paint.c"), "w") as f:
            f.write(program + "\n")
        # The command on the program's first line, as it stands.
        command = re.match(r"/\* paint\.c: (.*) \*/", program).group(1)
        built = subprocess.run(["sh", "-c", command], cwd=folder, env=env, capture_output=True, text=True)
        run, out = run_script(host, script, folder)
        one_line = subprocess.run(host_command(host, line, folder)[0], capture_output=True, text=True)
        if status != 0:
            error = driver.execute_script(page + "error()")
            message = error[len("Quenvaro.paint: "):]
            check(error.startswith("Quenvaro.paint: ") and run.returncode == 1 and error in run.stderr
                  and one_line.returncode == 1 and "quenvaro-host: " + error in one_line.stderr
                  and built.returncode == 1 and built.stderr == "quenvaro_paint: " + message + "\n",
                  "%s: the script, --paint and the C program say %r: %r, %r, %r"
                  % (name, error, run.stderr, one_line.stderr, built.stderr))
            continue
        page_rgba = png_rgba(base64.b64decode(driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "window.quenvaroPlayground.pngBase64().then(done)")))[0]
        with open(out, "rb") as f:
            check(run.returncode == 0 and png_rgba(f.read())[0] == page_rgba,
                  "%s: the copied script, run by its first line, paints the page's pixels %s" % (name, run.stderr))
        words, out = host_command(host, line, folder)
        one_line = subprocess.run(words, capture_output=True, text=True)
        with open(out, "rb") as f:
            check(one_line.returncode == 0 and png_rgba(f.read())[0] == page_rgba,
                  "%s: the --paint line paints the page's pixels: %s %s" % (name, line, one_line.stderr))
        lacks = line_lacks(fields)
        if fields.get("order", "bgra") != "bgra" or "rect" in fields:
            check(quenvaro_line.startswith("-- QuenvaroLine paints the whole image in the order bgra only"),
                  "%s: QuenvaroLine is said not to paint it" % name)
        elif lacks:
            # Said plainly, each thing it lacks named, and no call to run.
            check(quenvaro_line.startswith("-- QuenvaroLine cannot paint this call: it has no ")
                  and all("no " + what in quenvaro_line.split("\n")[0] for what in lacks)
                  and "QuenvaroLine(" not in quenvaro_line,
                  "%s: QuenvaroLine is said to lack the %s: %r" % (name, " and ".join(lacks), quenvaro_line))
        else:
            check(host_paints(host, quenvaro_line, fields["width"], fields["height"], folder) == page_rgba,
                  "%s: the QuenvaroLine script paints the page's pixels" % name)
        check(built.returncode == 0 and built.stdout == "" and built.stderr == "",
              "%s: the C program builds with its own command and runs: %r" % (name, built.stderr))
        with open(os.path.join(folder, "dump.c"), "w") as f:
            f.write(C_DUMP % dict(count=fields["width"] * fields["height"],
                                  alpha=fields.get("order", "bgra").index("a")))
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "quenvaro"], env=env,
                               capture_output=True, text=True, check=True).stdout.split()
        subprocess.run(["cc", "-std=c99", "-pedantic-errors", "-Wall", "-Wextra", "-Werror", "-Dmain=copied_main",
                        "-c", "paint.c", "-o", "paint.o"] + flags, cwd=folder, env=env, check=True)
        subprocess.run(["cc", "-std=c99", "dump.c", "paint.o", "-o", "dump"] + flags, cwd=folder, env=env, check=True)
        dump = subprocess.run([os.path.join(folder, "dump")], env=env, capture_output=True, check=True).stdout
        check(fnv1a(dump) == driver.execute_script(page + "memoryDigest()"),
              "%s: the C program, strict C99, paints the page's words" % name)


# Addresses holding values the page cannot use: the field marked and its
# note, and how the status line begins.
BAD_ADDRESSES = [
    ("width=0&shape=radial", "width", "below 1", "Not painted, width: "),
    ("height=tall", "height", "the address's height=tall: not a finite number", "Not painted, height: "),
    ("shape=round", "shape", 'the address\'s shape=round: not "linear", "radial" or "conic"', "Not painted, shape: "),
    ("reverse=yes", "reverse", "the address's reverse=yes: not true or false", "Not painted, reverse: "),
    ("softness=&scale=2", "softness", "the address's softness=: not a finite number", "Not painted, softness: "),
    ("x=-3&w=5", "rx", "(got -3)", "640 × 360: not painted, Quenvaro.paint refused"),
    ("opacity=half", "opacity", "the address's opacity=half: not a finite number", "Not painted, opacity: "),
    ("opacity=101", "opacity", "must be a whole number from 0 to 100 (got 101)",
     "640 × 360: not painted, Quenvaro.paint refused"),
    ("shape=conic&opacity=12.5", "opacity", "(got 12.5)", "640 × 360: not painted, Quenvaro.paint refused"),
    ("shape=conic&cx=Infinity", "cx", "the address's cx=Infinity: not a finite number", "Not painted, cx: "),
    ("cx=3&cy=", "cy", "the address's cy=: not a finite number", "Not painted, cy: "),
]


def check_address(driver, url):
    """The call in the address: written on each change with its fields
    away from the defaults, opened from a fresh load, back and forward, a
    live change as one entry, and values it cannot use marked."""
    page = "return window.quenvaroPlayground."

    def open_page(hash=""):
        driver.get("about:blank")
        driver.get(url + hash)
        WebDriverWait(driver, 30).until(lambda d: d.execute_script("return window.quenvaroPlayground.ready"))

    location = lambda: driver.execute_script("return location.hash")
    shown = lambda: (driver.execute_script(page + "memoryDigest()"), driver.find_element(By.ID, "call-paint").text)
    open_page()
    driver.execute_script(page + "set(arguments[0])", dict(RESET, width=640, height=360, shape="radial", scale=2))
    check(location() == "#shape=radial&scale=2", "the address holds the fields changed alone: " + location())
    for name, fields in CALLS:
        driver.execute_script(page + "set(arguments[0])", dict(RESET, **fields))
        hash, before = location(), shown()
        open_page(hash)
        check(shown() == before, "%s: opened from %s, the same call and words" % (name, hash))

    for hash, field, note, status in BAD_ADDRESSES:
        open_page("#" + hash)
        notes, said = notes_of(driver), driver.find_element(By.ID, "status").text
        check(note in notes.get(field, "") and said.startswith(status)
              and driver.find_element(By.ID, field).get_attribute("aria-invalid") == "true",
              "#%s: %s marked: %r, %r" % (hash, field, notes, said))
    # An address of a page before the opacity and the centre: their
    # defaults, the call as if set, the address as it was.
    old = "#shape=radial&scale=2.5&offset=10"
    open_page(old)
    opened = shown()
    check(driver.execute_script(page + "call()") == dict(RESET, width=640, height=360, shape="radial",
                                                         scale=2.5, offset=10)
          and driver.find_element(By.ID, "opacity").get_attribute("value") == "100"
          and driver.find_element(By.ID, "cx").get_attribute("value") == ""
          and " painted in " in driver.find_element(By.ID, "status").text,
          "%s, an address with no opacity or centre, opens at their defaults: %s"
          % (old, driver.execute_script(page + "call()")))
    driver.execute_script(page + "set(arguments[0])", dict(RESET, shape="radial", scale=2.5, offset=10))
    check(shown() == opened and location() == old, "%s paints the call it names: %s" % (old, location()))

    # A name that is no option is said; the field changed, its note goes
    # and the call is painted.
    open_page("#shape=round&colour=red")
    check('"colour" is no option' in driver.find_element(By.ID, "address-note").text,
          "a name that is no option is said: " + driver.find_element(By.ID, "address-note").text)
    Select(driver.find_element(By.ID, "shape")).select_by_value("radial")
    check("shape" not in notes_of(driver) and location() == "#shape=radial"
          and " painted in " in driver.find_element(By.ID, "status").text,
          "a shape chosen over the address's clears its note and paints: " + location())

    # Back and forward through settled changes, the canvas with them.
    open_page()
    steps = [("", shown())]
    Select(driver.find_element(By.ID, "shape")).select_by_value("radial")
    steps.append((location(), shown()))
    scale = driver.find_element(By.ID, "scale")
    scale.clear()
    scale.send_keys("2.5")
    driver.execute_script("document.activeElement.blur()")
    steps.append((location(), shown()))
    check([s[0] for s in steps] == ["", "#shape=radial", "#shape=radial&scale=2.5"],
          "each settled change is in the address: %s" % [s[0] for s in steps])
    for move, index in (("back", 1), ("back", 0), ("forward", 1), ("forward", 2)):
        driver.execute_script("history.%s()" % move)
        WebDriverWait(driver, 10).until(lambda d: location() == steps[index][0])
        WebDriverWait(driver, 10).until(lambda d: shown() == steps[index][1])
        check(driver.find_element(By.ID, "shape").get_attribute("value") == ("linear" if index == 0 else "radial"),
              "%s to %r: the call and its controls" % (move, steps[index][0]))

    # A live change, the animation, is one entry, its last frame's: Back
    # goes to before it, not to a frame of it.
    driver.find_element(By.ID, "animate").click()
    WebDriverWait(driver, 10).until(lambda d: "offset=" in location())
    driver.find_element(By.ID, "animate").click()
    check(driver.execute_script("return location.hash === '#shape=radial&scale=2.5&offset=' + "
                                "window.quenvaroPlayground.call().offset"),
          "the animation stopped, the address has its last offset: %s" % location())
    driver.execute_script("history.back()")
    WebDriverWait(driver, 10).until(lambda d: "offset=" not in location())
    check(location() == steps[2][0] and driver.execute_script(page + "call().offset") == 0,
          "back from the animation, the call before it: %s" % location())


# PNGs of each kind the page reads itself, the colours of their
# translucent and transparent pixels kept, which an opacity shows: colour
# type, and the sides (each row's own, so that the page is seen to take it).
PNG_PICTURES = [
    ("grey", 0, 13, 7),
    ("grey and alpha", 4, 14, 7),
    ("RGB", 2, 15, 7),
    ("RGBA", 6, 16, 7),
]


def check_png_pictures(driver, host, folder):
    """Over a PNG of each kind, painted at opacity 50, the page's words are
    the host's over the same file."""
    page = "return window.quenvaroPlayground."
    for name, colour, width, height in PNG_PICTURES:
        channels = {0: 1, 4: 2, 2: 3, 6: 4}[colour]
        # Every sample different from its neighbours, alpha 0 and 1 among them.
        samples = bytes((i * 37 + (i // channels) * 11) % 256 for i in range(width * height * channels))
        path = os.path.join(folder, "kind-%d.png" % colour)
        with open(path, "wb") as f:
            f.write(png_of(width, height, colour, samples))
        driver.find_element(By.ID, "file").send_keys(path)
        WebDriverWait(driver, 10).until(lambda d: d.execute_script(page + "call().width") == width)
        driver.execute_script(page + "set(arguments[0])", dict(RESET, shape="conic", opacity=50, angleDegrees=20))
        script = os.path.join(folder, "kind.lua")
        with open(script, "w") as f:
            f.write(driver.find_element(By.ID, "call-paint").text + "\n")
        out = os.path.join(folder, "kind-out.png")
        subprocess.run([host, "--in", path, "--out", out, script], check=True)
        with open(out, "rb") as f:
            rgba = png_rgba(f.read())[0]
        check(driver.execute_script(page + "memoryDigest()") == fnv1a(bgra_memory(rgba)),
              "a %s PNG at opacity 50: the page's words are the host's over the same file" % name)


def check_centre(driver, canvas, at):
    """The centre: a double click on the canvas puts it on that pixel, from
    the rectangle's top left, and leaves the rectangle; its fields emptied,
    it is the middle again, in the call, the address and the pixels."""
    page = "return window.quenvaroPlayground."
    field = lambda id: driver.find_element(By.ID, id)
    band = dict(x=40, y=30, w=60, h=50)
    driver.execute_script(page + "set(arguments[0])", dict(RESET, width=320, height=180, shape="conic", rect=band))
    middle = driver.execute_script(page + "memoryDigest()")
    ActionChains(driver).move_to_element_with_offset(canvas, *at(200, 20)).double_click().perform()
    placed = driver.execute_script(page + "call()")
    check((placed["cx"], placed["cy"], placed["rect"]) == (160, -10, band)
          and (field("cx").get_attribute("value"), field("cy").get_attribute("value")) == ("160", "-10")
          and driver.execute_script("return location.hash").endswith("&cx=160&cy=-10")
          and driver.execute_script(page + "memoryDigest()") != middle,
          "a double click at (200, 20) puts the centre at (160, -10) from the band's corner: %s, %s"
          % ({k: placed[k] for k in ("cx", "cy", "rect")}, driver.execute_script("return location.hash")))
    for id in ("cx", "cy"):
        field(id).clear()
        driver.execute_script("document.activeElement.blur()")
    emptied = driver.execute_script(page + "call()")
    check(emptied["cx"] is None and emptied["cy"] is None
          and not {"cx", "cy"} & set(notes_of(driver))
          and field("cx").get_attribute("aria-invalid") is None
          and "cx" not in driver.execute_script("return location.hash")
          and "cx = " not in field("call-paint").text
          and driver.execute_script(page + "memoryDigest()") == middle,
          "the centre's fields emptied, the middle: %s, %s, %r"
          % (emptied["cx"], emptied["cy"], driver.execute_script("return location.hash")))


def check_looks(driver, root, host, folder):
    """Each look paints its gallery row's call (examples/gallery.txt, run by
    the host from the top folder; the rows over examples/photo.png on a
    blank canvas of its size instead, the page's canvas keeping no colour
    of a transparent pixel); Reset paints the defaults."""
    page = "return window.quenvaroPlayground."
    with open(os.path.join(root, "examples", "gallery.txt")) as f:
        rows = dict(line.split(None, 1) for line in f if line.strip() and not line.startswith("#"))
    driver.find_element(By.ID, "clear-picture").click()
    looks = [b.get_attribute("data-look") for b in driver.find_elements(By.CSS_SELECTOR, "#looks button")]
    check(len(looks) >= 5 and all(look in rows for look in looks), "the looks are gallery rows: %s" % looks)
    for look in looks:
        words = rows[look].replace("--in examples/photo.png", "--size 320x180").split()
        out = os.path.join(folder, "look.png")
        subprocess.run([host, "--out", out] + words, cwd=root, check=True)
        with open(out, "rb") as f:
            rgba, w, h = png_rgba(f.read())
        driver.execute_script(page + "set(arguments[0])", dict(RESET, width=w, height=h, scale=7))
        driver.find_element(By.CSS_SELECTOR, '#looks button[data-look="%s"]' % look).click()
        check(driver.execute_script(page + "memoryDigest()") == fnv1a(bgra_memory(rgba)),
              "the look %s paints quenvaro-host %s" % (look, rows[look].strip()))
    driver.find_element(By.ID, "reset").click()
    check(driver.execute_script(page + "call()") == dict(RESET, width=640, height=360)
          and driver.execute_script("return location.hash") == "",
          "Reset paints the defaults, the address empty: %s" % driver.execute_script(page + "call()"))


def check_help(driver, root):
    """Each option's line of help is shown and has src/capi/option_list.h's
    words for what it does and its default."""
    with open(os.path.join(root, "src", "capi", "option_list.h")) as f:
        source = f.read().replace("\\\n", " ")
    rows = re.findall(r'OPTION\((\w+), \w+, \w+, (\w+),\s*((?:"[^"]*"\s*)+),\s*"([^"]*)"\)', source)
    check(len(rows) > 10, "option_list.h read: %d options" % len(rows))
    for name, takes, what, default in rows:
        if name == "stride":  # the page's rows are packed
            continue
        what = "".join(re.findall(r'"([^"]*)"', what))
        default = "(required)" if default == "required" else \
            '(default "%s")' % default if takes == "choice" else "(default %s)" % default
        found = driver.find_elements(By.CSS_SELECTOR, '.help[data-option="%s"]' % name)
        help = found[0].text if found else ""
        check(found and found[0].is_displayed() and what in help and default in help,
              "%s's help has option_list.h's words %r, %r: %r" % (name, what, default, help))


failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("host")
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    args.host = os.path.abspath(args.host)  # the host's scripts run in the test's folder
    folder = tempfile.mkdtemp(prefix="quenvaro-page-")
    driver = chromium_driver(folder)
    try:
        driver.get("file://" + os.path.abspath(args.page))
        WebDriverWait(driver, 30).until(lambda d: d.execute_script("return window.quenvaroPlayground.ready"))
        page = "return window.quenvaroPlayground."
        console_errors = []  # those read before the end, which reading takes from the log

        # The table: the page's painted buffer against the host's run of the
        # script the page shows, with the command on its first line, whose
        # --order gives the host's buffer the call's byte order; both blank
        # canvases are opaque black.
        for name, fields in CALLS:
            order = fields.get("order", "bgra")
            status = driver.execute_script(page + "set(arguments[0])", dict(RESET, **fields))
            shown = driver.find_element(By.ID, "call-paint").text
            rgba = host_paints(args.host, shown, fields["width"], fields["height"], folder)
            memory = memory_in(rgba, order)
            page_memory = driver.execute_script(page + "memoryDigest()")
            check(status == 0 and page_memory == fnv1a(memory),
                  "%s: the page's words %s, the host's %s (status %s)"
                  % (name, page_memory, fnv1a(memory), status))
            check(driver.execute_script(page + "canvasDigest()") == fnv1a(rgba),
                  "%s: the canvas shows the host's picture" % name)

        # The controls: each change repaints and changes the call shown.
        driver.execute_script(page + "set(arguments[0])", dict(RESET, width=320, height=180))
        for control, act in [
            ("angle", lambda e: e.send_keys("\ue014" * 5)),   # arrow right: 5 degrees
            ("shape", lambda e: Select(e).select_by_value("radial")),
            ("ends", lambda e: Select(e).select_by_value("saturate")),
            ("order", lambda e: Select(e).select_by_value("argb")),
            ("reverse", lambda e: e.click()),
            ("use-rect", lambda e: e.click()),
            ("softness", lambda e: e.send_keys("\ue012" * 7)),  # arrow left: 93 %
            ("scale", lambda e: (e.clear(), e.send_keys("2.5"))),
            ("offset", lambda e: e.send_keys("\ue014" * 3)),
            ("cyan", lambda e: e.send_keys("\ue014" * 3)),
            ("opacity", lambda e: e.send_keys("\ue012" * 5)),  # 95 %
            ("cx", lambda e: (e.clear(), e.send_keys("10"))),   # the radial centre moves
            ("cy", lambda e: (e.clear(), e.send_keys("7.5"))),
            ("shape", lambda e: Select(e).select_by_value("conic")),
            ("rx", lambda e: (e.clear(), e.send_keys("5"))),
            ("width", lambda e: (e.clear(), e.send_keys("301"))),
            ("preset", lambda e: Select(e).select_by_value("854x480")),
            ("canvas", lambda e: e.send_keys("\ue015" * 4)),  # arrow down: the rectangle moves
        ]:
            before_call = driver.find_element(By.ID, "call-paint").text
            before_digest = driver.execute_script(page + "canvasDigest()")
            act(driver.find_element(By.ID, control))
            after_call = driver.find_element(By.ID, "call-paint").text
            after_digest = driver.execute_script(page + "canvasDigest()")
            check(after_call != before_call, "%s changes the call shown" % control)
            # The byte order changes the memory, not the picture.
            if control != "order":
                check(after_digest != before_digest, "%s repaints the canvas" % control)
        check(driver.execute_script(page + "error()") == "", "the controls' call is accepted")
        memory = driver.find_element(By.ID, "memory").text
        check(memory.startswith("Pixel (0, 0) in memory, lowest address first: A "),
              "the byte order argb is shown in memory: " + memory)

        # Typed values: what the field holds is what is painted, or the field
        # is marked with the reason and nothing is painted.
        for name, control, keys, holds, note, used in TYPED:
            driver.execute_script(page + "set(arguments[0])",
                                  dict(RESET, width=320, height=180, rect=dict(x=3, y=4, w=50, h=40)))
            field = driver.find_element(By.ID, control)
            shown = lambda: (driver.execute_script(page + "canvasDigest()"),
                             driver.find_element(By.ID, "call-paint").text)
            # The keys before the last may be painted: "1" of "1e" is.
            before = shown()
            field.clear()
            if keys:
                field.send_keys(keys[:-1])
                before = shown() if keys[:-1] else before
                field.send_keys(keys[-1])
            driver.execute_script("document.activeElement.blur()")
            notes = notes_of(driver)
            status = driver.find_element(By.ID, "status").text
            after = shown()
            check(field.get_attribute("value") == holds and note in notes.get(control, ""),
                  "%s: the field holds %r (%r), its note %r" % (name, field.get_attribute("value"), holds, notes))
            marked = field.get_attribute("aria-invalid") == "true"
            if used is None:
                check(marked and after == before and status.startswith("Not painted, ")
                      and NAMES[control] in status,
                      "%s: marked, not painted: %r" % (name, status))
            else:
                painted = driver.execute_script(page + "call()")
                size = driver.execute_script("const c = document.getElementById('canvas'); return [c.width, c.height]")
                check(not marked and TYPED_CALL[control](painted) == used
                      and size == [painted["width"], painted["height"]]
                      and after[1].startswith("-- quenvaro-host --size %dx%d " % tuple(size))
                      and status.startswith("%d × %d: painted in" % (painted["width"], painted["height"])),
                      "%s: painted at %s: %r" % (name, used, status))
            # A usable value typed over it clears the note and paints.
            field.clear()
            field.send_keys("70")
            check(control not in notes_of(driver)
                  and field.get_attribute("aria-invalid") is None
                  and " painted in " in driver.find_element(By.ID, "status").text,
                  "%s: 70 typed over it is painted" % name)
        # A script's call passes through the fields' rules as well.
        try:
            status = driver.execute_script(page + "set(arguments[0])", dict(RESET, width=0, height=20))
        except WebDriverException as error:
            status = error.msg
        check(status == -1 and driver.execute_script(page + "call().width") == 320,
              "set({width: 0}) is not painted: %s (%s)" % (driver.find_element(By.ID, "status").text, status))
        driver.execute_script(page + "set(arguments[0])", dict(RESET, width=5000, height=20))
        check(driver.execute_script(page + "call().width") == 4096
              and driver.find_element(By.ID, "width").get_attribute("value") == "4096",
              "set({width: 5000}) paints at 4096 and the field shows it")

        # A picture picked with the file input: painted over whole, the
        # words are the host's painting over the same file, its alpha kept.
        photo = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "photo.png")
        driver.find_element(By.ID, "file").send_keys(os.path.abspath(photo))
        WebDriverWait(driver, 10).until(lambda d: d.find_element(By.ID, "preset").get_attribute("value") == "picture")
        # Laid over it at an opacity, each colour byte between the picture's
        # and the gradient's.
        for picked in (dict(RESET, shape="radial", softness=60, cyan_shift=0.05),
                       dict(RESET, shape="conic", opacity=50, cx=250, cy=40, angleDegrees=-90)):
            driver.execute_script(page + "set(arguments[0])", picked)
            shown = driver.find_element(By.ID, "call-paint").text
            script = os.path.join(folder, "call.lua")
            with open(script, "w") as f:
                f.write(shown + "\n")
            out = os.path.join(folder, "photo.png")
            subprocess.run([args.host, "--in", photo, "--out", out, script], check=True)
            with open(out, "rb") as f:
                rgba = png_rgba(f.read())[0]
            check(driver.execute_script(page + "memoryDigest()") == fnv1a(bgra_memory(rgba)),
                  "painted over a picked picture, %s, opacity %d: the host's words, its alpha kept"
                  % (picked["shape"], picked["opacity"]))
        check_png_pictures(driver, args.host, folder)
        # The script's own command reads the picture by its name.
        shutil.copy(photo, os.path.join(folder, "photo.png"))
        run, out = run_script(args.host, shown, folder)
        with open(out, "rb") as f:
            check(shown.startswith("-- quenvaro-host --in photo.png --out out.png paint.lua\n")
                  and run.returncode == 0 and png_rgba(f.read())[0] == rgba,
                  "over a picture, the script's command reads it: " + shown.split("\n")[0])
        driver.find_element(By.ID, "clear-picture").click()

        # An out-of-range rectangle shows the engine's own message, the
        # status line says it was refused and its field is marked.
        driver.execute_script(page + "set(arguments[0])",
                              dict(RESET, width=40, height=30, rect=dict(x=41, y=0, w=1, h=1)))
        check(driver.execute_script(page + "error()").startswith('Quenvaro.paint: option "x"'),
              "a rectangle outside the image: " + driver.execute_script(page + "error()"))
        status = driver.find_element(By.ID, "status").text
        check("refused" in status and "painted in" not in status,
              "a refused call is said in the status line: " + status)
        check(driver.find_element(By.ID, "rx").get_attribute("aria-invalid") == "true"
              and "(got 41)" in notes_of(driver).get("rx", ""),
              "the refused option's field is marked: %s" % notes_of(driver))

        # Pictures the page cannot take whole: one wider than the longest
        # side is painted over its top-left corner, which is said; one of no
        # size is refused on its field, the canvas as it was.
        for svg, width, height in (("wide.svg", 4101, 5), ("empty.svg", 0, 0)):
            with open(os.path.join(folder, svg), "w") as f:
                f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">'
                        '<rect width="100%%" height="100%%" fill="#3a7"/></svg>' % (width, height))
        driver.execute_script(page + "set(arguments[0])", dict(RESET, width=320, height=180))
        driver.find_element(By.ID, "file").send_keys(os.path.join(folder, "wide.svg"))
        WebDriverWait(driver, 10).until(lambda d: d.execute_script(page + "call().width") == 4096)
        status, notes = driver.find_element(By.ID, "status").text, notes_of(driver)
        check("4096 × 5 (the top-left corner of the 4101 × 5 picture): painted in" in status
              and "cropped to its top-left 4096 × 5" in notes.get("file", ""),
              "a picture wider than 4096 is said to be cropped: %r, %r" % (status, notes))
        before = driver.execute_script(page + "canvasDigest()")
        driver.find_element(By.ID, "file").send_keys(os.path.join(folder, "empty.svg"))
        try:  # the page's note, or nothing if the picture was not refused
            WebDriverWait(driver, 10).until(lambda d: "empty.svg" in notes_of(d).get("file", ""))
        except TimeoutException:
            pass
        status, notes = driver.find_element(By.ID, "status").text, notes_of(driver)
        check("0 × 0" in notes.get("file", "") and status.startswith("Not painted over empty.svg")
              and driver.execute_script(page + "canvasDigest()") == before
              and driver.find_element(By.ID, "file").get_attribute("aria-invalid") == "true",
              "a 0x0 picture is refused on its field: %r, %r" % (status, notes))
        console_errors += [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        driver.find_element(By.ID, "clear-picture").click()
        check("file" not in notes_of(driver), "a blank canvas clears the picture's note")

        # The PNG download against the host's run of the copied call.
        driver.execute_script(page + "set(arguments[0])",
                              dict(RESET, width=211, height=97, shape="radial", softness=35, offset=70,
                                   rect=dict(x=20, y=10, w=150, h=80)))
        shown = driver.find_element(By.ID, "call-paint").text
        png = base64.b64decode(driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "window.quenvaroPlayground.pngBase64().then(done)"))
        page_rgba, w, h = png_rgba(png)
        check((w, h) == (211, 97) and page_rgba == host_paints(args.host, shown, 211, 97, folder),
              "the page's PNG has the host's pixels for the copied call")

        if args.screenshot:
            # Over the photograph, a band as examples/rectangle.lua paints it.
            driver.find_element(By.ID, "file").send_keys(os.path.abspath(photo))
            WebDriverWait(driver, 10).until(
                lambda d: d.find_element(By.ID, "preset").get_attribute("value") == "picture")
            driver.execute_script(page + "set(arguments[0])",
                                  dict(RESET, shape="radial", softness=60,
                                       rect=dict(x=40, y=112, w=240, h=45)))
            driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0)")
            driver.save_screenshot(args.screenshot)

        driver.find_element(By.CSS_SELECTOR, 'button.copy[data-for="call-paint"]').click()

        # A rectangle dragged on the canvas, from pixel (40, 30) to (99, 79)
        # of a 320x180 canvas, whatever size the page shows it at.
        driver.execute_script(page + "set(arguments[0])", dict(RESET, width=320, height=180))
        canvas = driver.find_element(By.ID, "canvas")
        zoom = canvas.size["width"] / 320
        # An element's offsets are from the centre of its part in view: all of it.
        driver.execute_script("arguments[0].scrollIntoView()", canvas)

        def at(x, y):  # pixel (x, y)'s centre, from the canvas element's centre
            return (x + 0.5) * zoom - canvas.size["width"] / 2, (y + 0.5) * zoom - canvas.size["height"] / 2

        ActionChains(driver).move_to_element_with_offset(canvas, *at(40, 30)).click_and_hold() \
            .move_to_element_with_offset(canvas, *at(99, 79)).release().perform()
        check(driver.execute_script(page + "call().rect") == dict(x=40, y=30, w=60, h=50),
              "a rectangle dragged on the canvas: %s" % driver.execute_script(page + "call().rect"))
        check_centre(driver, canvas, at)

        # The animation moves the offset frame by frame and counts the frames.
        driver.execute_script(page + "set(arguments[0])", dict(RESET, width=320, height=180))
        driver.find_element(By.ID, "animate").click()
        WebDriverWait(driver, 10).until(
            lambda d: "frames per second" in d.find_element(By.ID, "status").text
            and d.execute_script(page + "call().offset") > 0)
        driver.find_element(By.ID, "animate").click()
        check("offset = " in driver.find_element(By.ID, "call-paint").text,
              "the animation moves the offset in the call shown")

        root = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
        check_help(driver, root)
        check_looks(driver, root, args.host, folder)
        check_copied_forms(driver, args.host, folder)
        console_errors += [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        check_address(driver, "file://" + os.path.abspath(args.page))

        # At a phone's width nothing runs off the side.
        driver.set_window_size(390, 900)
        check(driver.execute_script("return document.documentElement.scrollWidth <= window.innerWidth"),
              "no sideways scrolling at a phone's width")

        errors = console_errors + [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        check(not errors, "no console error: %s" % errors)
    finally:
        driver.quit()
        shutil.rmtree(folder, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
