// The playground page: the controls make a Quenvaro.paint call, the engine
// (quenvaro-engine.js: the C interface in WebAssembly) paints it over the
// base picture, the canvas shows it, and the call is written out in three
// forms.  The page's own state is `call`; the controls only edit it.
"use strict";

(function () {
  const ORDERS = ["bgra", "rgba", "argb", "abgr"];
  // The shapes in the order of quenvaro_shape.
  const SHAPES = ["linear", "radial", "conic"];
  // Where each of R, G, B, A lies in a pixel of each order, lowest address first.
  const LAYOUT = {
    bgra: [2, 1, 0, 3],
    rgba: [0, 1, 2, 3],
    argb: [1, 2, 3, 0],
    abgr: [3, 2, 1, 0],
  };
  const DEFAULTS = {
    shape: "linear", angle: 0, scale: 1, ends: "repeat", reverse: false,
    offset: 0, softness: 100, cyan_shift: 0, opacity: 100, cx: null, cy: null,
  };
  const MESSAGE_SIZE = 256;  // QUENVARO_MESSAGE_SIZE
  // The page's longest side of a canvas: a 4096 x 4096 picture is 64 MiB in
  // the engine's memory, and the page keeps copies of it beside.
  const MAX_SIDE = 4096;
  // The typed number fields, by id: their names in a message, which are
  // the canvas's sides (whole numbers from 1, MAX_SIDE at most), which may
  // be left empty (the centre's: empty is the middle) and which is the
  // animation's, not the call's.  The call's own numbers have their ranges
  // checked by the engine.
  const NUMBER_FIELDS = {
    width: { name: "width", side: true },
    height: { name: "height", side: true },
    scale: { name: "scale" },
    rx: { name: "rectangle x" },
    ry: { name: "rectangle y" },
    rw: { name: "rectangle w" },
    rh: { name: "rectangle h" },
    cx: { name: "cx", empty: true },
    cy: { name: "cy", empty: true },
    speed: { name: "offset per frame", frames: true },
  };
  // The field of each option the engine may name when it refuses a call.
  const OPTION_FIELDS = {
    x: "rx", y: "ry", w: "rw", h: "rh", scale: "scale",
    angle: "angle", softness: "softness", offset: "offset", cyan_shift: "cyan",
    opacity: "opacity", cx: "cx", cy: "cy",
  };
  // Every field that may carry a note, by id: its name in a message.
  const FIELD_NAMES = Object.assign(
    Object.fromEntries(Object.entries(NUMBER_FIELDS).map(([id, f]) => [id, f.name])),
    { order: "byte order", shape: "shape", angle: "angle", softness: "softness", offset: "offset",
      cyan: "cyan shift", ends: "ends", reverse: "reverse", opacity: "opacity" });

  const $ = (id) => document.getElementById(id);
  const canvas = $("canvas");
  const context2d = canvas.getContext("2d");

  // The call as the controls set it.  angleDegrees is the slider's; the
  // call's angle is always angleDegrees * (pi / 180), as Lua's math.rad.
  const call = {
    width: 640, height: 360, order: "bgra",
    rect: null,  // {x, y, w, h} or null: the whole image
    shape: "linear", angleDegrees: 0, scale: 1, ends: "repeat", reverse: false,
    offset: 0, softness: 100, cyan_shift: 0, opacity: 100,
    cx: null, cy: null,  // null: the rectangle's middle
  };
  let engine = null;
  let base = null;        // the picture painted over: RGBA bytes, width x height
  let picture = null;     // a picture that was dropped or picked, as ImageData
  let painted = null;     // the last painted ImageData
  let paintedMemory = null;  // its bytes as the engine left them, in the call's order
  let lastPaintMs = 0;
  let lastStatus = 0;     // the engine's status for the call shown
  let lastError = "";
  // What the page says beside its fields, by id: {text, unusable}.  From
  // the controls as read (a value that cannot be used, or one used in place
  // of the typed one), from the engine (the option it refused) and from the
  // last picture (why it cannot be used, or that it was cropped).
  let fieldNotes = {};
  let refusedNote = null;  // {id, text}
  // What an address opened gives that cannot be used, by field id, until
  // the field is changed; and the names in it that are no option.
  let addressNotes = {};
  let addressUnknown = [];
  let pictureNote = null;  // {text, unusable}
  let pictureSize = null;  // the whole picture's {width, height}, before a crop
  let pictureName = "";    // its file's name
  const clamped = {};      // side field id -> the size typed, while MAX_SIDE stands for it

  const radians = (degrees) => degrees * (Math.PI / 180);

  // A blank canvas is opaque black, as quenvaro-host --size makes one.
  function makeBase() {
    if (picture && picture.width === call.width && picture.height === call.height) {
      base = new Uint8ClampedArray(picture.data);
    } else {
      base = new Uint8ClampedArray(call.width * call.height * 4);
      for (let i = 3; i < base.length; i += 4) base[i] = 255;
    }
  }

  // The engine's buffer for `bytes` of pixels and a message, kept from one
  // paint to the next (an animation paints the same size every frame).
  let buffer = { bytes: 0, pixels: 0, message: 0 };
  function engineBuffer(bytes) {
    if (buffer.bytes !== bytes) {
      if (buffer.pixels) engine._free(buffer.pixels);
      if (!buffer.message) buffer.message = engine._malloc(MESSAGE_SIZE);
      buffer = { bytes, pixels: engine._malloc(bytes), message: buffer.message };
    }
    return buffer;
  }

  // Paints the call over the base in the engine's memory, laid out in the
  // call's byte order, and shows it.  Returns the engine's status.
  function paint() {
    if (!engine) return -1;
    const { width, height } = call;
    const bytes = width * height * 4;
    if (!base || base.length !== bytes) makeBase();
    const { pixels, message } = engineBuffer(bytes);
    const [r, g, b, a] = LAYOUT[call.order];
    let heap = engine.HEAPU8;
    for (let i = 0; i < bytes; i += 4) {
      heap[pixels + i + r] = base[i];
      heap[pixels + i + g] = base[i + 1];
      heap[pixels + i + b] = base[i + 2];
      heap[pixels + i + a] = base[i + 3];
    }
    const rect = call.rect || { x: NaN, y: NaN, w: NaN, h: NaN };
    const unset = (v) => (v === null ? NaN : v);  // the engine's unset
    const start = performance.now();
    const status = engine._playground_paint(
      pixels, bytes, width, height, ORDERS.indexOf(call.order),
      rect.x, rect.y, rect.w, rect.h,
      SHAPES.indexOf(call.shape), radians(call.angleDegrees), call.scale,
      call.ends === "saturate" ? 1 : 0, call.reverse ? 1 : 0,
      call.offset, call.softness, call.cyan_shift, call.opacity, unset(call.cx), unset(call.cy),
      message, MESSAGE_SIZE);
    lastPaintMs = performance.now() - start;
    heap = engine.HEAPU8;  // the memory may have grown
    lastStatus = status;
    lastError = status === 0 ? "" : "Quenvaro.paint: " + engine.UTF8ToString(message);
    // The engine's message names the option it refused: mark its field.
    const named = /^Quenvaro\.paint: option "(\w+)" (.*)$/.exec(lastError);
    refusedNote = named && OPTION_FIELDS[named[1]] ? { id: OPTION_FIELDS[named[1]], text: named[2] } : null;
    const image = new ImageData(width, height);
    const out = image.data;
    for (let i = 0; i < bytes; i += 4) {
      out[i] = heap[pixels + i + r];
      out[i + 1] = heap[pixels + i + g];
      out[i + 2] = heap[pixels + i + b];
      out[i + 3] = heap[pixels + i + a];
    }
    paintedMemory = heap.slice(pixels, pixels + bytes);
    showMemory(paintedMemory);
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    context2d.putImageData(image, 0, 0);
    painted = image;
    return status;
  }

  const hex2 = (v) => v.toString(16).padStart(2, "0");

  // What the byte order changes: where the bytes of a pixel lie in memory.
  function showMemory(first) {
    const names = call.order.toUpperCase().split("");
    const listed = names.map((n, i) => n + " " + hex2(first[i])).join(", ");
    const word = ((first[3] << 24) | (first[2] << 16) | (first[1] << 8) | first[0]) >>> 0;
    $("memory").textContent = "Pixel (0, 0) in memory, lowest address first: " + listed +
      "; read as a little-endian word: 0x" + word.toString(16).toUpperCase().padStart(8, "0") + ".";
  }

  // ---- The call, written out.

  // A number as Lua and C read it back to the same double.
  const num = (v) => (Object.is(v, -0) ? "-0.0" : String(v));

  function gradientEntries() {
    const e = [];
    const angle = radians(call.angleDegrees);
    if (call.shape !== DEFAULTS.shape) e.push(["shape", '"' + call.shape + '"']);
    if (angle !== DEFAULTS.angle) e.push(["angle", num(angle)]);
    if (call.scale !== DEFAULTS.scale) e.push(["scale", num(call.scale)]);
    if (call.ends !== DEFAULTS.ends) e.push(["ends", '"' + call.ends + '"']);
    if (call.reverse !== DEFAULTS.reverse) e.push(["reverse", "true"]);
    if (call.offset !== DEFAULTS.offset) e.push(["offset", num(call.offset)]);
    if (call.softness !== DEFAULTS.softness) e.push(["softness", num(call.softness)]);
    if (call.cyan_shift !== DEFAULTS.cyan_shift) e.push(["cyan_shift", num(call.cyan_shift)]);
    if (call.opacity !== DEFAULTS.opacity) e.push(["opacity", num(call.opacity)]);
    if (call.cx !== DEFAULTS.cx) e.push(["cx", num(call.cx)]);
    if (call.cy !== DEFAULTS.cy) e.push(["cy", num(call.cy)]);
    return e;
  }

  // The rectangle's and the gradient's options that are not the defaults.
  const callEntries = () =>
    (call.rect ? ["x", "y", "w", "h"].map((k) => [k, num(call.rect[k])]) : []).concat(gradientEntries());

  // quenvaro-host's command line up to the script or --paint: the canvas
  // of the call's size, its buffer in the call's byte order (--order, when
  // it is not the host's bgra), so that a script passing `order = order`
  // paints what the page paints.
  // Over a picture taken whole, the host reads its file (by its name).
  const hostCommand = () => "quenvaro-host " +
    (overWholePicture() ? "--in " + shellWord(pictureName) : "--size " + call.width + "x" + call.height) +
    (call.order !== "bgra" ? " --order " + call.order : "") + " --out out.png";
  const shellWord = (word) => (/^[\w.\/-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'");
  const overWholePicture = () => picture && pictureSize && picture.width === call.width &&
    picture.height === call.height && pictureSize.width === call.width && pictureSize.height === call.height;

  // A whole quenvaro-host script, the command that runs it on its first line.
  function paintForm() {
    const all = [["width", "width"], ["height", "height"], ["order", "order"]].concat(callEntries());
    const comment = call.angleDegrees !== 0 ? "  -- angle: " + call.angleDegrees + "°" : "";
    return "-- " + hostCommand() + " paint.lua\n" +
      "local pixels, width, height, order = ...\n" +
      "local Quenvaro = require \"Quenvaro\"\n\n" +
      "Quenvaro.paint(pixels, {\n" +
      all.map(([k, v]) => "  " + k + " = " + v + ",").join("\n") + "\n})" + comment;
  }

  // The same call with no script: --paint's NAME=VALUE pairs, a choice by
  // its name, width, height and order left to the image's.
  function hostForm() {
    const pairs = callEntries().map(([k, v]) => k + "=" + v.replace(/"/g, ""));
    return hostCommand() + " --paint '" + pairs.join(", ") + "'";
  }

  // The QuenvaroLine script, or what keeps it from painting the call: its
  // eight arguments have no rectangle, byte order, conic shape, opacity or
  // centre.  A centre the linear shape ignores keeps it from nothing.
  function lineForm() {
    if (call.order !== "bgra" || call.rect)
      return "-- QuenvaroLine paints the whole image in the order bgra only:\n" +
        "-- choose bgra and no rectangle.";
    const beyond = lineCannot();
    if (beyond.length > 0)
      return "-- QuenvaroLine cannot paint this call: it has no " + beyond.map(([what]) => what).join(", no ") +
        ".\n-- Not offered for " + beyond.map(([, set]) => set).join(", ") +
        ": use Quenvaro.paint, above.";
    const args = [
      [call.softness, "softness, percent"],
      [call.scale, "scale, cycles"],
      [radians(call.angleDegrees), "angle, radians" + (call.angleDegrees !== 0 ? ": " + call.angleDegrees + "°" : "")],
      [call.reverse ? 1 : 0, call.reverse ? "reversed" : "not reversed"],
      [call.shape === "radial" ? 1 : 0, call.shape],
      [call.offset, "hue offset, percent"],
      [call.ends === "repeat" ? 1 : 0, call.ends === "repeat" ? "repeat (1)" : "saturate (0)"],
      [call.cyan_shift, "cyan shift, fraction of a cycle"],
    ].map(([v, what]) => [num(v), what]);
    const width = Math.max(...args.map(([v]) => v.length)) + 1;
    return "-- " + hostCommand() + " line.lua\n" +
      "local pixels, width, height = ...\n" +
      "local Quenvaro = require \"Quenvaro\"\n\n" +
      "Quenvaro.QuenvaroLine(pixels, width, height,\n" +
      args.map(([v, what], i) => "                      " +
        (v + (i < args.length - 1 ? "," : ")")).padEnd(width + 1) + " -- " + what).join("\n");
  }

  // What the call uses that QuenvaroLine's arguments cannot say: [what it
  // lacks, the call's setting] each.
  function lineCannot() {
    const beyond = [];
    if (call.shape === "conic") beyond.push(["conic shape", 'shape "conic"']);
    if (call.opacity !== DEFAULTS.opacity) beyond.push(["opacity", "opacity " + num(call.opacity)]);
    const centre = [["cx", call.cx], ["cy", call.cy]].filter(([, v]) => v !== null);
    if (call.shape !== "linear" && centre.length > 0)
      beyond.push(["centre", centre.map(([k, v]) => k + " " + num(v)).join(" and ")]);
    return beyond;
  }

  // A whole C99 program: the buffer of the call's size, the call, the
  // message printed when it is refused.
  function cForm() {
    const cnum = (v) => { const s = num(v); return /[.e]/.test(s) ? s : s + ".0"; };
    const { width, height } = call;
    const lines = [
      "/* paint.c: cc paint.c $(pkg-config --cflags --libs quenvaro) && ./a.out */",
      "#include <stdint.h>",
      "#include <stdio.h>",
      "",
      "#include <quenvaro.h>",
      "",
      "/* " + width + " x " + height + " pixels, rows packed, in the byte order " + call.order +
        (call.order === "bgra" ? " (the words 0xAARRGGBB)" : "") + ". */",
      "uint32_t pixels[" + width + " * " + height + "];",
      "",
      "int main(void)",
      "{",
      "    quenvaro_image image;",
      "    quenvaro_gradient gradient;",
      "    quenvaro_error error;",
      "",
      "    quenvaro_image_init(&image);",
      "    image.pixels = pixels;",
      "    image.bytes = sizeof pixels;",
      "    image.width = " + cnum(width) + ";",
      "    image.height = " + cnum(height) + ";",
    ];
    if (call.order !== "bgra") lines.push("    image.order = QUENVARO_ORDER_" + call.order.toUpperCase() + ";");
    if (call.rect) for (const k of ["x", "y", "w", "h"]) lines.push("    image." + k + " = " + cnum(call.rect[k]) + ";");
    lines.push("    quenvaro_gradient_init(&gradient);");
    for (const [k, v] of gradientEntries()) {
      let c = cnum(Number(v));
      if (k === "shape") c = "QUENVARO_SHAPE_" + call.shape.toUpperCase();
      if (k === "ends") c = "QUENVARO_ENDS_" + call.ends.toUpperCase();
      if (k === "reverse") c = "1";
      lines.push("    gradient." + k + " = " + c + ";");
    }
    lines.push(
      "    if (quenvaro_paint(&image, &gradient, &error) != QUENVARO_OK) {",
      "        char message[QUENVARO_MESSAGE_SIZE];",
      "        quenvaro_error_message(&error, message, sizeof message);",
      "        fprintf(stderr, \"quenvaro_paint: %s\\n\", message);",
      "        return 1;",
      "    }",
      "    /* pixels holds the picture. */",
      "    return 0;",
      "}");
    return lines.join("\n");
  }

  function showCall() {
    $("call-paint").textContent = paintForm();
    $("call-host").textContent = hostForm();
    $("call-line").textContent = lineForm();
    $("call-c").textContent = cForm();
  }

  // The fields whose values the page cannot use: [name, reason] each.
  // An address's note stands for its field until the field is changed.
  const unusableFields = () => Object.entries(Object.assign({}, fieldNotes, addressNotes))
    .filter(([id, note]) => note.unusable && !(NUMBER_FIELDS[id] && NUMBER_FIELDS[id].frames))
    .map(([id, note]) => [FIELD_NAMES[id], note.text]);

  // Is the canvas the picture, cropped to MAX_SIDE?
  const overCroppedPicture = () => picture && pictureSize && picture.width === call.width &&
    picture.height === call.height && (pictureSize.width > MAX_SIDE || pictureSize.height > MAX_SIDE);

  // What the canvas shows: the call painted, or why it is not.
  function showStatus() {
    const err = $("error");
    err.hidden = lastError === "";
    err.textContent = lastError;
    const unusable = unusableFields();
    const size = call.width + " × " + call.height;
    let text;
    if (unusable.length > 0) {
      text = "Not painted, " + unusable.map(([name, reason]) => name + ": " + reason).join("; ") +
        "; the canvas and the call shown are the last painted.";
    } else if (lastStatus !== 0) {
      text = size + ": not painted, Quenvaro.paint refused the call " +
        "(the canvas shows the buffer as the call left it).";
    } else {
      const crop = overCroppedPicture()
        ? " (the top-left corner of the " + pictureSize.width + " × " + pictureSize.height + " picture)" : "";
      text = size + crop + ": painted in " + lastPaintMs.toFixed(2) + " ms" +
        (animating ? ", " + fps.toFixed(0) + " frames per second" : "");
    }
    $("status").textContent = text;
    const unknown = $("address-note");
    unknown.hidden = addressUnknown.length === 0;
    unknown.textContent = addressUnknown.length === 0 ? "" : "The address's " +
      addressUnknown.map((n) => '"' + n + '"').join(", ") + (addressUnknown.length === 1 ? " is no option" : " are no options") +
      " of the call: left out.";
    showNotes();
  }

  // The note under a field, made once and named first by the field's
  // aria-describedby, before its help; the rectangle's fields share the
  // place below their grid, a box ticked in its label the place below it.
  function noteOf(input) {
    let note = $(input.id + "-note");
    if (note) return note;
    note = document.createElement("span");
    note.id = input.id + "-note";
    note.className = "note";
    note.hidden = true;
    const grid = input.closest(".rect");
    let after = grid || input.closest("label") || input;
    while (grid && after.nextElementSibling && after.nextElementSibling.classList.contains("note"))
      after = after.nextElementSibling;
    after.after(note);
    const help = input.getAttribute("aria-describedby");
    input.setAttribute("aria-describedby", help ? note.id + " " + help : note.id);
    return note;
  }

  // Every field's note and mark, from the controls, the engine and the picture.
  function showNotes() {
    const notes = Object.assign({}, fieldNotes, addressNotes);
    if (refusedNote && !notes[refusedNote.id])
      notes[refusedNote.id] = { text: refusedNote.text, unusable: true };
    if (pictureNote) notes.file = pictureNote;
    for (const id of Object.keys(FIELD_NAMES).concat("file")) {
      const input = $(id), note = notes[id];
      if (!note && !$(id + "-note")) continue;
      const element = noteOf(input);
      element.hidden = !note;
      // Below the rectangle's grid a note names its field.
      const named = input.closest(".rect") ? FIELD_NAMES[id] + ": " : "";
      element.textContent = note ? named + note.text : "";
      element.classList.toggle("unusable", Boolean(note && note.unusable));
      if (note && note.unusable) input.setAttribute("aria-invalid", "true");
      else input.removeAttribute("aria-invalid");
    }
  }

  // ---- Controls to call and back.

  // A number field's value, or why it has none: a field of type "number"
  // holding text reads as "" with validity.badInput, and Number("") is 0.
  function fieldNumber(id) {
    const input = $(id);
    if (input.validity.badInput) return { reason: "not a number" };
    if (input.value.trim() === "") return { reason: "empty, a number is needed" };
    const value = Number(input.value);
    return Number.isFinite(value) ? { value } : { reason: "not a finite number" };
  }

  // A number field's value as the call uses it, or undefined with the
  // field's note saying why it cannot be used; null for a field that may
  // be left empty and is.  A side above MAX_SIDE is
  // painted at MAX_SIDE, which the field then shows (not while it is being
  // typed into: the next key would land after the clamp) and its note says.
  function readNumber(id, typing) {
    delete fieldNotes[id];
    const read = fieldNumber(id);
    if (NUMBER_FIELDS[id].empty && !$(id).validity.badInput && $(id).value.trim() === "") return null;
    let reason = read.reason;
    if (!reason && NUMBER_FIELDS[id].side) {
      if (read.value < 1) reason = "below 1, a side has at least 1 pixel";
      else if (!Number.isInteger(read.value)) reason = "not a whole number of pixels";
    }
    if (reason) {
      delete clamped[id];
      fieldNotes[id] = { text: reason, unusable: true };
      return undefined;
    }
    if (!NUMBER_FIELDS[id].side) return read.value;
    if (read.value > MAX_SIDE) {
      clamped[id] = read.value;
      if (id !== typing) $(id).value = MAX_SIDE;
    } else if (read.value !== MAX_SIDE) {
      delete clamped[id];
    }
    if (clamped[id] !== undefined)
      fieldNotes[id] = { text: "painted at " + MAX_SIDE + ", the page's longest side (" + clamped[id] + " typed)" };
    return Math.min(read.value, MAX_SIDE);
  }

  // The call from the controls.  A field that cannot be used leaves its
  // part of the call as it was, and nothing is painted until it can be.
  // `typing` is the id of a field being typed into, if any.
  function readControls(typing) {
    const preset = $("preset").value;
    if (preset !== "custom" && preset !== "picture") {
      const [w, h] = preset.split("x").map(Number);
      $("width").value = w;
      $("height").value = h;
    }
    const number = (id, old) => { const v = readNumber(id, typing); return v === undefined ? old : v; };
    call.width = number("width", call.width);
    call.height = number("height", call.height);
    call.shape = $("shape").value;
    call.angleDegrees = Number($("angle").value);
    call.scale = number("scale", call.scale);
    call.softness = Number($("softness").value);
    call.offset = Number($("offset").value);
    call.cyan_shift = Number($("cyan").value);
    call.ends = $("ends").value;
    call.reverse = $("reverse").checked;
    call.opacity = Number($("opacity").value);
    call.cx = number("cx", call.cx);
    call.cy = number("cy", call.cy);
    call.order = $("order").value;
    for (const id of ["rx", "ry", "rw", "rh"]) delete fieldNotes[id];
    if ($("use-rect").checked) {
      const old = call.rect || { x: 0, y: 0, w: 1, h: 1 };
      call.rect = { x: number("rx", old.x), y: number("ry", old.y), w: number("rw", old.w), h: number("rh", old.h) };
    } else {
      call.rect = null;
    }
    readSpeed();
  }

  // The animation's step: 0, the offset held, while its field cannot be used.
  function readSpeed() {
    const speed = readNumber("speed");
    if (speed === undefined) fieldNotes.speed.text += ", the offset stays";
    return speed === undefined ? 0 : speed;
  }

  // Puts `source` (the call, or the call with some fields changed) on the
  // controls.
  function writeControls(source = call) {
    const preset = source.width + "x" + source.height;
    const listed = Array.from($("preset").options).some((o) => o.value === preset);
    const pictured = picture && picture.width === source.width && picture.height === source.height;
    $("preset").value = pictured ? "picture" : listed ? preset : "custom";
    $("width").value = source.width;
    $("height").value = source.height;
    $("shape").value = source.shape;
    $("angle").value = source.angleDegrees;
    $("scale").value = source.scale;
    $("softness").value = source.softness;
    $("offset").value = source.offset;
    $("cyan").value = source.cyan_shift;
    $("ends").value = source.ends;
    $("reverse").checked = source.reverse;
    $("opacity").value = source.opacity;
    $("cx").value = source.cx === null ? "" : source.cx;
    $("cy").value = source.cy === null ? "" : source.cy;
    $("order").value = source.order;
    $("use-rect").checked = source.rect !== null;
    if (source.rect) {
      $("rx").value = source.rect.x;
      $("ry").value = source.rect.y;
      $("rw").value = source.rect.w;
      $("rh").value = source.rect.h;
    }
    showValues();
  }

  function showValues() {
    $("angle-value").textContent = call.angleDegrees + "° = " + radians(call.angleDegrees).toFixed(4) + " rad";
    $("softness-value").textContent = call.softness + " %";
    $("offset-value").textContent = Number(call.offset.toFixed(2)) + " %";
    $("cyan-value").textContent = String(call.cyan_shift);
    $("opacity-value").textContent = call.opacity + " %";
  }

  // The call as set by the page (a drag, a key, a picture, a script): put
  // on the controls, then read back from them as if typed, so that the
  // fields' rules hold for it too, and painted.
  function setCall(kind = "settled") {
    writeControls();
    readControls(null);
    update(kind);
  }

  // Paints the call and shows it, unless a field cannot be used; then,
  // as `kind` says, puts it in the address as a "live" or a "settled"
  // change, or leaves the address as it is.
  function update(kind) {
    if (unusableFields().length === 0) {
      paint();
      showCall();
      record(kind);
    }
    showValues();
    showStatus();
  }

  function onChange(event) {
    const id = event.target.id;
    if (id === "width" || id === "height") $("preset").value = "custom";
    delete addressNotes[id];
    if (id === "use-rect") for (const r of ["rx", "ry", "rw", "rh"]) delete addressNotes[r];
    readControls(event.type === "input" ? id : null);
    update(event.type === "input" ? "live" : "settled");
  }

  // ---- The call in the address: index.html#shape=radial&scale=2, its
  // fields away from their defaults, so that a look can be shared and
  // bookmarked, and back and forward move through the changes.  The angle
  // is in degrees, as its slider; a rectangle is x, y, w and h; a centre
  // in the middle is no cx or cy.  An address of a page before some option
  // lacks its name and so gives its default.

  // The call a page opened with no address paints.
  const defaultCall = () => ({
    width: 640, height: 360, order: "bgra", rect: null, shape: "linear", angleDegrees: 0,
    scale: DEFAULTS.scale, ends: DEFAULTS.ends, reverse: DEFAULTS.reverse, offset: DEFAULTS.offset,
    softness: DEFAULTS.softness, cyan_shift: DEFAULTS.cyan_shift, opacity: DEFAULTS.opacity,
    cx: DEFAULTS.cx, cy: DEFAULTS.cy,
  });
  // The address's names: the call's field each sets and the field on the
  // page that shows it.
  const ADDRESS = [
    ["width", "width", "width"], ["height", "height", "height"], ["order", "order", "order"],
    ["x", "x", "rx"], ["y", "y", "ry"], ["w", "w", "rw"], ["h", "h", "rh"],
    ["shape", "shape", "shape"], ["angle", "angleDegrees", "angle"], ["scale", "scale", "scale"],
    ["ends", "ends", "ends"], ["reverse", "reverse", "reverse"], ["offset", "offset", "offset"],
    ["softness", "softness", "softness"], ["cyan_shift", "cyan_shift", "cyan"],
    ["opacity", "opacity", "opacity"], ["cx", "cx", "cx"], ["cy", "cy", "cy"],
  ];
  const CHOICES = { order: ORDERS, shape: SHAPES, ends: ["repeat", "saturate"] };
  // The sliders: a number of the call's is kept as given, off the
  // slider's steps and range too; its label shows it.
  const SLIDERS = ["angleDegrees", "softness", "offset", "cyan_shift", "opacity"];

  // The address of the call: "" for the defaults.
  function addressOf(c) {
    const d = defaultCall(), pairs = [];
    for (const [name, key] of ADDRESS) {
      const rectKey = ["x", "y", "w", "h"].includes(key);
      const value = rectKey ? (c.rect ? c.rect[key] : undefined) : c[key];
      if (value === undefined || (!rectKey && value === d[key])) continue;
      pairs.push(name + "=" + (typeof value === "number" ? num(value) : String(value)));
    }
    return pairs.length ? "#" + pairs.join("&") : "";
  }

  const quoted = (list) => list.slice(0, -1).map((c) => '"' + c + '"').join(", ") + ' or "' + list[list.length - 1] + '"';

  // The call an address gives, from the defaults: {fields} for set's rules,
  // notes by field id for the values that cannot be used, and the names
  // that are no option.
  function readAddress(hash) {
    const fields = defaultCall(), notes = {}, unknown = [], rect = {};
    const decode = (text) => { try { return decodeURIComponent(text); } catch (e) { return text; } };
    for (const pair of hash.replace(/^#/, "").split("&")) {
      if (pair === "") continue;
      const eq = pair.indexOf("=");
      const name = decode(eq < 0 ? pair : pair.slice(0, eq)), text = eq < 0 ? "" : decode(pair.slice(eq + 1));
      const row = ADDRESS.find(([n]) => n === name);
      if (!row) { unknown.push(name); continue; }
      const [, key, id] = row;
      const refuse = (why) => { notes[id] = { text: "the address's " + name + "=" + text + ": " + why, unusable: true }; };
      if (CHOICES[key]) {
        if (CHOICES[key].includes(text)) fields[key] = text;
        else refuse("not " + quoted(CHOICES[key]));
      } else if (key === "reverse") {
        if (text === "true" || text === "false") fields.reverse = text === "true";
        else refuse("not true or false");
      } else {
        const value = text.trim() === "" ? NaN : Number(text);
        if (!Number.isFinite(value)) refuse("not a finite number");
        else if (["x", "y", "w", "h"].includes(key)) rect[key] = value;
        else fields[key] = value;
      }
    }
    const rectGiven = ["rx", "ry", "rw", "rh"].some((id) => notes[id]) || Object.keys(rect).length > 0;
    if (rectGiven) {
      const x = rect.x !== undefined ? rect.x : 0, y = rect.y !== undefined ? rect.y : 0;
      fields.rect = {
        x, y, w: rect.w !== undefined ? rect.w : fields.width - x, h: rect.h !== undefined ? rect.h : fields.height - y,
      };
    }
    return { fields, notes, unknown };
  }

  // Shows the call an address gives, through the fields' rules as if it
  // were typed: a value that cannot be used is marked on its field and
  // nothing is painted until it is changed.  Records nothing.
  function openAddress(hash) {
    const { fields, notes, unknown } = readAddress(hash);
    addressNotes = notes;
    addressUnknown = unknown;
    writeControls(fields);
    for (const id of Object.keys(notes)) if (NUMBER_FIELDS[id]) $(id).value = "";
    readControls(null);
    for (const key of SLIDERS) if (!notes[ADDRESS.find((r) => r[1] === key)[2]]) call[key] = fields[key];
    update();
  }

  // The history: a settled change (a choice, a value typed and left, a
  // slider let go) is an entry of its own; a live one (a slider dragged,
  // a value being typed, a rectangle being dragged, the animation) makes
  // one entry and then rewrites it, at most every LIVE_MS, so that Back
  // returns to before the drag.
  const LIVE_MS = 200;
  let liveEntry = false, liveTimer = 0;
  function writeAddress(hash, settled) {
    if (hash !== location.hash) {
      const url = location.href.split("#")[0] + hash;
      if (liveEntry) history.replaceState(null, "", url);
      else history.pushState(null, "", url);
      liveEntry = true;
    }
    if (settled) liveEntry = false;
  }
  function record(kind) {
    if (kind === "settled") {
      clearTimeout(liveTimer);
      liveTimer = 0;
      writeAddress(addressOf(call), true);
    } else if (kind === "live" && !liveTimer) {
      liveTimer = setTimeout(() => { liveTimer = 0; writeAddress(addressOf(call), false); }, LIVE_MS);
    }
  }
  // Back, forward, or an address typed: its call, the animation stopped.
  function followAddress() {
    if (location.hash === addressOf(call) && Object.keys(addressNotes).length === 0 && !addressUnknown.length) return;
    clearTimeout(liveTimer);
    liveTimer = 0;
    liveEntry = false;
    if (animating) {
      animating = false;
      $("animate").checked = false;
    }
    openAddress(location.hash);
  }
  window.addEventListener("popstate", followAddress);
  window.addEventListener("hashchange", followAddress);

  // ---- Looks from the gallery (README.md's table, examples/*.lua), by
  // their pictures' names in docs/gallery/: the gradient each sets, the
  // rest of it at the defaults, of the size and byte order shown (the band
  // of rectangle.lua, a rectangle of that size).

  const LOOKS = [
    ["linear-45", "Corner to corner, 45°", { angleDegrees: 45 }],
    ["radial-2.5", "Rings, radial scale 2.5", { shape: "radial", scale: 2.5 }],
    ["ends-saturate", "One cycle, ends held", { scale: 2.5, ends: "saturate" }],
    ["scale-3", "Three cycles", { scale: 3 }],
    ["reverse-1", "Reversed, offset 25 %", { reverse: true, offset: 25 }],
    ["softness-0", "Eased, softness 0", { softness: 0 }],
    ["cyan-0.15", "Near-hard edge, cyan shift 0.15", { cyan_shift: 0.15 }],
    ["rectangle", "A band, radial, softness 60", (width, height) => ({
      shape: "radial", softness: 60,
      rect: { x: Math.floor(width / 8), y: Math.floor(height * 5 / 8), w: Math.floor(width * 3 / 4), h: Math.floor(height / 4) },
    })],
    ["conic", "Colour wheel, conic", { shape: "conic" }],
    ["conic-off-centre", "Wheel off centre", (width, height) => ({
      shape: "conic", cx: Math.round(width / 4), cy: Math.round(height / 3),
    })],
    ["opacity-50", "Half over the picture, opacity 50", { opacity: 50 }],
  ];

  // Shows `source`, a whole call, as the page's own change: the address
  // notes gone, the sliders' numbers kept as given.
  function showWhole(source) {
    addressNotes = {};
    addressUnknown = [];
    writeControls(source);
    readControls(null);
    for (const key of SLIDERS) call[key] = source[key];
    update("settled");
  }

  for (const [name, label, look] of LOOKS) {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = label;
    button.dataset.look = name;
    button.addEventListener("click", () => {
      const fields = typeof look === "function" ? look(call.width, call.height) : look;
      showWhole(Object.assign(defaultCall(), { width: call.width, height: call.height, order: call.order }, fields));
    });
    $("looks").appendChild(button);
  }
  $("reset").addEventListener("click", () => showWhole(defaultCall()));

  // ---- The rectangle dragged on the canvas.

  function canvasPoint(event) {
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) * (canvas.width / box.width));
    const y = Math.floor((event.clientY - box.top) * (canvas.height / box.height));
    return [Math.max(0, Math.min(canvas.width - 1, x)), Math.max(0, Math.min(canvas.height - 1, y))];
  }

  // A drag makes a rectangle once it has left its first pixel: a click,
  // or the two of a double click, that wobbles within it makes none.
  let dragFrom = null, dragMoved = false;
  canvas.addEventListener("pointerdown", (event) => {
    dragFrom = canvasPoint(event);
    dragMoved = false;
    canvas.setPointerCapture(event.pointerId);
  });
  canvas.addEventListener("pointermove", (event) => {
    if (!dragFrom) return;
    const [x, y] = canvasPoint(event);
    dragMoved = dragMoved || x !== dragFrom[0] || y !== dragFrom[1];
    if (!dragMoved) return;
    const x0 = Math.min(x, dragFrom[0]), y0 = Math.min(y, dragFrom[1]);
    call.rect = { x: x0, y: y0, w: Math.abs(x - dragFrom[0]) + 1, h: Math.abs(y - dragFrom[1]) + 1 };
    setCall("live");
  });
  canvas.addEventListener("pointerup", () => {
    if (dragFrom) record("settled");
    dragFrom = null;
  });
  // A double click puts the radial and conic centre on the pixel, counted
  // from the rectangle's top left (outside it too); the drag of its two
  // clicks has not moved, so the rectangle stays.
  canvas.addEventListener("dblclick", (event) => {
    const [x, y] = canvasPoint(event);
    const rect = call.rect || { x: 0, y: 0 };
    call.cx = x - rect.x;
    call.cy = y - rect.y;
    delete addressNotes.cx;
    delete addressNotes.cy;
    setCall("settled");
  });
  // From the keyboard: the arrows move the rectangle, with Shift they
  // resize it, 1 pixel a press (10 with Ctrl); the numbers stay the engine's
  // to check.
  canvas.addEventListener("keydown", (event) => {
    const step = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[event.key];
    if (!step || !call.rect) return;
    event.preventDefault();
    const n = event.ctrlKey ? 10 : 1;
    if (event.shiftKey) {
      call.rect.w = Math.max(1, call.rect.w + step[0] * n);
      call.rect.h = Math.max(1, call.rect.h + step[1] * n);
    } else {
      call.rect.x = Math.max(0, call.rect.x + step[0] * n);
      call.rect.y = Math.max(0, call.rect.y + step[1] * n);
    }
    setCall(event.repeat ? "live" : "settled");
  });

  // ---- A picture to paint over.

  // A file that gives no picture: said on the picture's field and in the
  // status line; the canvas keeps what it had.
  function refusePicture(file, reason) {
    pictureNote = { text: file.name + ": " + reason, unusable: true };
    showNotes();
    $("status").textContent = "Not painted over " + file.name + ": " + reason + ".";
  }

  // A PNG's pixels as the host reads them, or null for a file this does
  // not read: the browser's own decoder gives a canvas's pixels, kept
  // premultiplied by alpha, so a translucent pixel's colour comes back
  // rounded and a transparent one's black, which an opacity below 100
  // would show.  8-bit grey, grey and alpha, RGB and RGBA, not interlaced,
  // with no colour space but sRGB (the host converts another gamma) and no
  // tRNS, at most MAX_SIDE a side; any other picture is the browser's.
  async function pngPixels(bytes) {
    const signature = [137, 80, 78, 71, 13, 10, 26, 10];
    if (bytes.length < 8 || signature.some((b, i) => bytes[i] !== b)) return null;
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const idat = [];
    let width = 0, height = 0, channels = 0;
    for (let at = 8; at + 8 <= bytes.length;) {
      const length = view.getUint32(at);
      const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
      const body = bytes.subarray(at + 8, at + 8 + length);
      if (body.length !== length) return null;
      if (type === "IHDR") {
        if (length < 13) return null;
        width = view.getUint32(at + 8);
        height = view.getUint32(at + 12);
        const [depth, colour, , , interlace] = body.subarray(8, 13);
        channels = { 0: 1, 4: 2, 2: 3, 6: 4 }[colour] || 0;
        if (depth !== 8 || !channels || interlace !== 0) return null;
      } else if (["gAMA", "cHRM", "iCCP", "tRNS"].includes(type)) {
        return null;
      } else if (type === "IDAT") {
        idat.push(body);
      } else if (type === "IEND") {
        break;
      }
      at += 12 + length;
    }
    if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE || !idat.length) return null;
    let raw;
    try {
      raw = new Uint8Array(await new Response(
        new Blob(idat).stream().pipeThrough(new DecompressionStream("deflate"))).arrayBuffer());
    } catch (error) {
      return null;  // the browser's decoder says what is wrong with it
    }
    const stride = width * channels;
    if (raw.length < (stride + 1) * height) return null;
    const image = new ImageData(width, height), out = image.data;
    let prev = new Uint8Array(stride), row = new Uint8Array(stride);
    for (let y = 0; y < height; y++) {
      const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
      if (filter > 4) return null;
      for (let i = 0; i < stride; i++) {
        const a = i >= channels ? row[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
        let predicted = 0;
        if (filter === 1) predicted = a;
        else if (filter === 2) predicted = b;
        else if (filter === 3) predicted = (a + b) >> 1;
        else if (filter === 4) {
          const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        row[i] = (line[i] + predicted) & 255;
      }
      for (let x = 0, o = y * width * 4; x < width; x++, o += 4) {
        const at = x * channels, grey = channels < 3;
        out[o] = row[at];
        out[o + 1] = grey ? row[at] : row[at + 1];
        out[o + 2] = grey ? row[at] : row[at + 2];
        out[o + 3] = channels === 2 ? row[at + 1] : channels === 4 ? row[at + 3] : 255;
      }
      [prev, row] = [row, prev];
    }
    return image;
  }

  // The picture of `file` as the base: a PNG read above, any other the
  // browser's.
  function loadPicture(file) {
    if (!file) return;
    file.arrayBuffer().then((buffer) => pngPixels(new Uint8Array(buffer))).then((image) => {
      if (image) takePicture(file, image, image.width, image.height);
      else loadByBrowser(file);
    }, () => loadByBrowser(file));
  }

  // The picture of `file` as the browser decodes it, its top-left
  // MAX_SIDE x MAX_SIDE where it is larger, which its field then says.
  function loadByBrowser(file) {
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => {
      URL.revokeObjectURL(url);
      const width = img.naturalWidth, height = img.naturalHeight;
      // An SVG may say 0 x 0, and a canvas cannot give the pixels of nothing.
      if (width < 1 || height < 1) {
        refusePicture(file, "the picture is " + width + " × " + height + ", nothing to paint over");
        return;
      }
      const c = document.createElement("canvas");
      c.width = Math.min(width, MAX_SIDE);
      c.height = Math.min(height, MAX_SIDE);
      const c2d = c.getContext("2d");
      let image;
      try {
        c2d.drawImage(img, 0, 0);
        image = c2d.getImageData(0, 0, c.width, c.height);
      } catch (error) {
        refusePicture(file, "the browser did not give its pixels (" + error.message + ")");
        return;
      }
      takePicture(file, image, width, height);
    };
    img.onerror = () => {
      URL.revokeObjectURL(url);
      refusePicture(file, "not a picture the browser reads");
    };
    img.src = url;
  }

  // `image`, the top-left corner of file's width x height picture, as the
  // base, the canvas its size.
  function takePicture(file, image, width, height) {
    picture = image;
    pictureSize = { width, height };
    pictureName = file.name;
    pictureNote = image.width === width && image.height === height ? null : {
      text: file.name + " is " + width + " × " + height + ": cropped to its top-left " + image.width +
        " × " + image.height + ", the page's longest side being " + MAX_SIDE,
    };
    call.width = image.width;
    call.height = image.height;
    $("preset").querySelector('option[value="picture"]').disabled = false;
    base = null;
    setCall();
  }

  $("file").addEventListener("change", (event) => loadPicture(event.target.files[0]));
  $("stage").addEventListener("dragover", (event) => event.preventDefault());
  $("stage").addEventListener("drop", (event) => {
    event.preventDefault();
    loadPicture(event.dataTransfer.files[0]);
  });
  $("clear-picture").addEventListener("click", () => {
    picture = null;
    pictureSize = null;
    pictureNote = null;
    $("file").value = "";  // so that picking the same file again loads it
    base = null;
    $("preset").querySelector('option[value="picture"]').disabled = true;
    setCall();
  });

  // ---- Animation: the offset moved once a frame, as a host would.

  let animating = false, fps = 0, frames = 0, fpsSince = 0;
  function frame(now) {
    if (!animating) return;
    call.offset = (call.offset + readSpeed()) % 100;
    if (call.offset < 0) call.offset += 100;
    $("offset").value = call.offset;
    frames += 1;
    if (now - fpsSince >= 1000) {
      fps = (frames * 1000) / (now - fpsSince);
      frames = 0;
      fpsSince = now;
    }
    update("live");
    requestAnimationFrame(frame);
  }
  $("animate").addEventListener("change", (event) => {
    animating = event.target.checked;
    frames = 0;
    fpsSince = performance.now();
    if (animating) requestAnimationFrame(frame);
    else update("settled");
  });

  // ---- PNG download, of the painted bytes themselves: a canvas keeps its
  // pixels premultiplied and would round the colour of translucent ones.

  const CRC_TABLE = (() => {
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      t[n] = c >>> 0;
    }
    return t;
  })();
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
  }
  // An 8-bit RGBA PNG of `image`, compressed by the browser's zlib stream.
  async function pngOf(image) {
    const { width, height, data } = image;
    const rows = new Uint8Array((width * 4 + 1) * height);
    for (let y = 0; y < height; y++) {
      rows[y * (width * 4 + 1)] = 0;  // no filter
      rows.set(data.subarray(y * width * 4, (y + 1) * width * 4), y * (width * 4 + 1) + 1);
    }
    const zlib = new Uint8Array(await new Response(
      new Blob([rows]).stream().pipeThrough(new CompressionStream("deflate"))).arrayBuffer());
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, width);
    view.setUint32(4, height);
    header.set([8, 6, 0, 0, 0], 8);
    const signature = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]);
    return new Blob([signature, chunk("IHDR", header), chunk("IDAT", zlib), chunk("IEND", new Uint8Array(0))],
      { type: "image/png" });
  }
  $("download").addEventListener("click", async () => {
    if (!painted) return;
    const blob = await pngOf(painted);
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = "quenvaro-" + call.width + "x" + call.height + ".png";
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  });

  // ---- Copy buttons.

  for (const button of document.querySelectorAll("button.copy")) {
    button.addEventListener("click", async () => {
      const text = $(button.dataset.for).textContent;
      try {
        await navigator.clipboard.writeText(text);
        button.textContent = "Copied";
      } catch (e) {
        // A page from the file system may be refused the clipboard: select it instead.
        const range = document.createRange();
        range.selectNodeContents($(button.dataset.for));
        const selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
        button.textContent = "Selected: press Ctrl+C";
      }
      setTimeout(() => { button.textContent = "Copy"; }, 1500);
    });
  }

  for (const element of $("controls").querySelectorAll("input, select")) {
    if (element.id === "file" || element.id === "animate" || element.id === "speed") continue;
    element.addEventListener("input", onChange);
    element.addEventListener("change", onChange);
  }
  $("speed").addEventListener("input", () => { readSpeed(); showNotes(); });

  // ---- For tests and for scripting the page from the console.

  // FNV-1a of some bytes, as a string of 16 hexadecimal digits.
  function digest(data) {
    let h = 0xcbf29ce484222325n;
    const prime = 0x100000001b3n, mask = 0xffffffffffffffffn;
    for (let i = 0; i < data.length; i++) h = ((h ^ BigInt(data[i])) * prime) & mask;
    return h.toString(16).padStart(16, "0");
  }
  const canvasDigest = () => digest(context2d.getImageData(0, 0, canvas.width, canvas.height).data);

  window.quenvaroPlayground = {
    // Sets some of the call's fields ({width, height, order, rect, shape,
    // angleDegrees, scale, ends, reverse, offset, softness, cyan_shift,
    // opacity, cx, cy; cx and cy null for the middle}) on
    // the controls, reads them back as typed and repaints; returns the
    // engine's status, or -1 when a field cannot be used and nothing was
    // painted.  A slider's number is kept as given, off its steps too: its
    // label shows the call's.
    set(fields) {
      writeControls(Object.assign({}, call, fields));
      readControls(null);
      for (const key of SLIDERS) if (key in fields) call[key] = fields[key];
      update("settled");
      return unusableFields().length === 0 ? lastStatus : -1;
    },
    call: () => JSON.parse(JSON.stringify(call)),
    // The RGBA bytes the canvas shows, and the painted buffer's bytes.
    canvasDigest,
    memoryDigest: () => digest(paintedMemory),
    error: () => lastError,
    paintMs: () => lastPaintMs,
    pngBase64: async () => {
      const bytes = new Uint8Array(await (await pngOf(painted)).arrayBuffer());
      let s = "";
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(s);
    },
    ready: false,
  };

  if (typeof QuenvaroEngine !== "function") {
    $("status").textContent = "The engine, quenvaro-engine.js, is not beside this page: " +
      "build it with scripts/gallery.sh (or scripts/playground.sh alone).";
    return;
  }
  QuenvaroEngine().then((module) => {
    engine = module;
    openAddress(location.hash);
    window.quenvaroPlayground.ready = true;
  }, (error) => {
    // The engine is WebAssembly with SIMD: a browser from before 2021 refuses it.
    $("status").textContent = "The engine did not start in this browser: " + error;
  });
})();
