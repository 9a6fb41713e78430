// The playground page: the controls make a Quenvaro.paint call, the engine
// (quenvaro-engine.js: the C interface in WebAssembly) paints it over the
// base picture, the canvas shows it, and the call is written out in three
// forms.  The page's own state is `call`; the controls only edit it.
"use strict";

(function () {
  const ORDERS = ["bgra", "rgba", "argb", "abgr"];
  // Where each of R, G, B, A lies in a pixel of each order, lowest address first.
  const LAYOUT = {
    bgra: [2, 1, 0, 3],
    rgba: [0, 1, 2, 3],
    argb: [1, 2, 3, 0],
    abgr: [3, 2, 1, 0],
  };
  const DEFAULTS = {
    shape: "linear", angle: 0, scale: 1, ends: "repeat", reverse: false,
    offset: 0, softness: 100, cyan_shift: 0,
  };
  const MESSAGE_SIZE = 256;  // QUENVARO_MESSAGE_SIZE
  // The page's longest side of a canvas: a 4096 x 4096 picture is 64 MiB in
  // the engine's memory, and the page keeps copies of it beside.
  const MAX_SIDE = 4096;
  // The typed number fields, by id: their names in a message, which are
  // the canvas's sides (whole numbers from 1, MAX_SIDE at most) and which
  // is the animation's, not the call's.  The call's own numbers have their
  // ranges checked by the engine.
  const NUMBER_FIELDS = {
    width: { name: "width", side: true },
    height: { name: "height", side: true },
    scale: { name: "scale" },
    rx: { name: "rectangle x" },
    ry: { name: "rectangle y" },
    rw: { name: "rectangle w" },
    rh: { name: "rectangle h" },
    speed: { name: "offset per frame", frames: true },
  };
  // The field of each option the engine may name when it refuses a call.
  const OPTION_FIELDS = { x: "rx", y: "ry", w: "rw", h: "rh", scale: "scale" };

  const $ = (id) => document.getElementById(id);
  const canvas = $("canvas");
  const context2d = canvas.getContext("2d");

  // The call as the controls set it.  angleDegrees is the slider's; the
  // call's angle is always angleDegrees * (pi / 180), as Lua's math.rad.
  const call = {
    width: 640, height: 360, order: "bgra",
    rect: null,  // {x, y, w, h} or null: the whole image
    shape: "linear", angleDegrees: 0, scale: 1, ends: "repeat", reverse: false,
    offset: 0, softness: 100, cyan_shift: 0,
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
  let pictureNote = null;  // {text, unusable}
  let pictureSize = null;  // the whole picture's {width, height}, before a crop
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
    const start = performance.now();
    const status = engine._playground_paint(
      pixels, bytes, width, height, ORDERS.indexOf(call.order),
      rect.x, rect.y, rect.w, rect.h,
      call.shape === "radial" ? 1 : 0, radians(call.angleDegrees), call.scale,
      call.ends === "saturate" ? 1 : 0, call.reverse ? 1 : 0,
      call.offset, call.softness, call.cyan_shift, message, MESSAGE_SIZE);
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
    return e;
  }

  // As a quenvaro-host script's line: the host's buffer is bgra, width x height.
  function paintForm() {
    const e = [["width", "width"], ["height", "height"]];
    if (call.order !== "bgra") e.push(["order", '"' + call.order + '"']);
    if (call.rect) for (const k of ["x", "y", "w", "h"]) e.push([k, num(call.rect[k])]);
    const all = e.concat(gradientEntries());
    const comment = call.angleDegrees !== 0 ? "  -- angle: " + call.angleDegrees + "°" : "";
    return "-- " + call.width + "x" + call.height + "\nQuenvaro.paint(pixels, {\n" +
      all.map(([k, v]) => "  " + k + " = " + v + ",").join("\n") + "\n})" + comment;
  }

  function lineForm() {
    if (call.order !== "bgra" || call.rect)
      return "-- QuenvaroLine paints the whole image in the order bgra only:\n" +
        "-- choose bgra and no rectangle.";
    const args = [call.softness, call.scale, radians(call.angleDegrees), call.reverse ? 1 : 0,
      call.shape === "radial" ? 1 : 0, call.offset, call.ends === "repeat" ? 1 : 0, call.cyan_shift];
    return "Quenvaro.QuenvaroLine(pixels, width, height, " + args.map(num).join(", ") + ")";
  }

  function cForm() {
    const cnum = (v) => { const s = num(v); return /[.e]/.test(s) ? s : s + ".0"; };
    const lines = [
      "quenvaro_image image;",
      "quenvaro_gradient gradient;",
      "quenvaro_error error;",
      "quenvaro_image_init(&image);",
      "image.pixels = pixels;",
      "image.bytes = " + call.width * call.height * 4 + ";",
      "image.width = " + cnum(call.width) + ";",
      "image.height = " + cnum(call.height) + ";",
    ];
    if (call.order !== "bgra") lines.push("image.order = QUENVARO_ORDER_" + call.order.toUpperCase() + ";");
    if (call.rect) for (const k of ["x", "y", "w", "h"]) lines.push("image." + k + " = " + cnum(call.rect[k]) + ";");
    lines.push("quenvaro_gradient_init(&gradient);");
    for (const [k, v] of gradientEntries()) {
      let c = cnum(Number(v));
      if (k === "shape") c = "QUENVARO_SHAPE_" + call.shape.toUpperCase();
      if (k === "ends") c = "QUENVARO_ENDS_" + call.ends.toUpperCase();
      if (k === "reverse") c = "1";
      lines.push("gradient." + k + " = " + c + ";");
    }
    lines.push("int status = quenvaro_paint(&image, &gradient, &error);");
    return lines.join("\n");
  }

  function showCall() {
    $("call-paint").textContent = paintForm();
    $("call-line").textContent = lineForm();
    $("call-c").textContent = cForm();
  }

  // The fields whose values the page cannot use: [name, reason] each.
  const unusableFields = () => Object.entries(fieldNotes)
    .filter(([id, note]) => note.unusable && !NUMBER_FIELDS[id].frames)
    .map(([id, note]) => [NUMBER_FIELDS[id].name, note.text]);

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
    showNotes();
  }

  // The note under a field, made once and named by the field's
  // aria-describedby; the rectangle's fields share the place below their grid.
  function noteOf(input) {
    let note = $(input.id + "-note");
    if (note) return note;
    note = document.createElement("span");
    note.id = input.id + "-note";
    note.className = "note";
    note.hidden = true;
    const grid = input.closest(".rect");
    let after = grid || input;
    while (grid && after.nextElementSibling && after.nextElementSibling.classList.contains("note"))
      after = after.nextElementSibling;
    after.after(note);
    input.setAttribute("aria-describedby", note.id);
    return note;
  }

  // Every field's note and mark, from the controls, the engine and the picture.
  function showNotes() {
    const notes = Object.assign({}, fieldNotes);
    if (refusedNote && !notes[refusedNote.id])
      notes[refusedNote.id] = { text: refusedNote.text, unusable: true };
    if (pictureNote) notes.file = pictureNote;
    for (const id of Object.keys(NUMBER_FIELDS).concat("file")) {
      const input = $(id), note = notes[id];
      if (!note && !$(id + "-note")) continue;
      const element = noteOf(input);
      element.hidden = !note;
      // Below the rectangle's grid a note names its field.
      const named = input.closest(".rect") ? NUMBER_FIELDS[id].name + ": " : "";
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
  // field's note saying why it cannot be used.  A side above MAX_SIDE is
  // painted at MAX_SIDE, which the field then shows (not while it is being
  // typed into: the next key would land after the clamp) and its note says.
  function readNumber(id, typing) {
    delete fieldNotes[id];
    const read = fieldNumber(id);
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
  }

  // The call as set by the page (a drag, a key, a picture, a script): put
  // on the controls, then read back from them as if typed, so that the
  // fields' rules hold for it too, and painted.
  function setCall() {
    writeControls();
    readControls(null);
    update();
  }

  // Paints the call and shows it, unless a field cannot be used.
  function update() {
    if (unusableFields().length === 0) {
      paint();
      showCall();
    }
    showValues();
    showStatus();
  }

  function onChange(event) {
    if (event.target.id === "width" || event.target.id === "height") $("preset").value = "custom";
    readControls(event.type === "input" ? event.target.id : null);
    update();
  }

  // ---- The rectangle dragged on the canvas.

  function canvasPoint(event) {
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) * (canvas.width / box.width));
    const y = Math.floor((event.clientY - box.top) * (canvas.height / box.height));
    return [Math.max(0, Math.min(canvas.width - 1, x)), Math.max(0, Math.min(canvas.height - 1, y))];
  }

  let dragFrom = null;
  canvas.addEventListener("pointerdown", (event) => {
    dragFrom = canvasPoint(event);
    canvas.setPointerCapture(event.pointerId);
  });
  canvas.addEventListener("pointermove", (event) => {
    if (!dragFrom) return;
    const [x, y] = canvasPoint(event);
    const x0 = Math.min(x, dragFrom[0]), y0 = Math.min(y, dragFrom[1]);
    call.rect = { x: x0, y: y0, w: Math.abs(x - dragFrom[0]) + 1, h: Math.abs(y - dragFrom[1]) + 1 };
    setCall();
  });
  canvas.addEventListener("pointerup", () => { dragFrom = null; });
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
    setCall();
  });

  // ---- A picture to paint over.

  // A file that gives no picture: said on the picture's field and in the
  // status line; the canvas keeps what it had.
  function refusePicture(file, reason) {
    pictureNote = { text: file.name + ": " + reason, unusable: true };
    showNotes();
    $("status").textContent = "Not painted over " + file.name + ": " + reason + ".";
  }

  // The picture of `file` as the base, its top-left MAX_SIDE x MAX_SIDE
  // where it is larger, which its field then says.
  function loadPicture(file) {
    if (!file) return;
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
      const cx = c.getContext("2d");
      try {
        cx.drawImage(img, 0, 0);
        picture = cx.getImageData(0, 0, c.width, c.height);
      } catch (error) {
        refusePicture(file, "the browser did not give its pixels (" + error.message + ")");
        return;
      }
      pictureSize = { width, height };
      pictureNote = c.width === width && c.height === height ? null : {
        text: file.name + " is " + width + " × " + height + ": cropped to its top-left " + c.width +
          " × " + c.height + ", the page's longest side being " + MAX_SIDE,
      };
      call.width = c.width;
      call.height = c.height;
      $("preset").querySelector('option[value="picture"]').disabled = false;
      base = null;
      setCall();
    };
    img.onerror = () => {
      URL.revokeObjectURL(url);
      refusePicture(file, "not a picture the browser reads");
    };
    img.src = url;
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
    update();
    requestAnimationFrame(frame);
  }
  $("animate").addEventListener("change", (event) => {
    animating = event.target.checked;
    frames = 0;
    fpsSince = performance.now();
    if (animating) requestAnimationFrame(frame);
    else update();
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
    // angleDegrees, scale, ends, reverse, offset, softness, cyan_shift}) on
    // the controls, reads them back as typed and repaints; returns the
    // engine's status, or -1 when a field cannot be used and nothing was
    // painted.  A slider's number is kept as given, off its steps too: its
    // label shows the call's.
    set(fields) {
      writeControls(Object.assign({}, call, fields));
      readControls(null);
      for (const key of ["angleDegrees", "softness", "offset", "cyan_shift"])
        if (key in fields) call[key] = fields[key];
      update();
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
    readControls();
    update();
    window.quenvaroPlayground.ready = true;
  }, (error) => {
    // The engine is WebAssembly with SIMD: a browser from before 2021 refuses it.
    $("status").textContent = "The engine did not start in this browser: " + error;
  });
})();
