-- The module as a script sees it: loading, the painted words, the buffer
-- checks and the returned value.  Runs under lua5.1 and LuaJIT.
local testbuf = require "testbuf"
local Quenvaro = require "Quenvaro"
local paint = Quenvaro.QuenvaroLine

-- Words first .. first + n - 1 of a buffer, as a table.
local function words(b, first, n)
  local out = {}
  for i = 0, n - 1 do out[#out + 1] = b:get(first + i) end
  return out
end

local function repeated(word, n)
  local out = {}
  for i = 1, n do out[i] = word end
  return out
end

-- A buffer whose every word differs, alpha bytes included.
local function varied(kind, n)
  local b = testbuf.new(kind, n)
  for i = 0, n - 1 do b:set(i, (0x5A000000 + i * 0x01020304) % 0x100000000) end
  return b
end

describe("loading", function()
  it("returns the module table and sets the global", function()
    assert.are.equal("table", type(Quenvaro))
    assert.are.equal(Quenvaro, _G.Quenvaro)
    assert.are.equal(Quenvaro, package.loaded.Quenvaro)
    local names = {}
    for k in pairs(Quenvaro) do names[#names + 1] = k end
    table.sort(names)
    assert.are.same({ "QuenvaroLine", "_VERSION", "info", "paint" }, names)
    -- The number itself is checked against the build's in tests/release.
    assert.matches("^Quenvaro %d+%.%d+%.%d+$", Quenvaro._VERSION)
  end)
end)

describe("painting", function()
  local rows_linear = { 0x80FF0000, 0x80FFBF00, 0x807FFF00, 0x8000FF3F,
                        0x8000FFFF, 0x80003FFF, 0x807F00FF, 0x80FF00BF }
  local radial_edge = { 0xFFFF0000, 0xFFFF0096, 0xFF3D00FF, 0xFF00A4FF,
                        0xFF00FFFF, 0xFF00A4FF, 0xFF3D00FF, 0xFFFF0096 }
  local radial_mid = { 0xFFFF0000, 0xFF7F00FF, 0xFF00FFFF, 0xFF7FFF00,
                       0xFFFF0000, 0xFF7FFF00, 0xFF00FFFF, 0xFF7F00FF }
  local function each_row(row) return { row, row, row, row } end

  -- name, initial word, arguments after the buffer, expected rows of 8x4
  local cases = {
    { "missing arguments paint cyan", 0x11ABCDEF, { 8, 4 },
      each_row(repeated(0x1100FFFF, 8)) },
    { "linear, softness 100, scale 1", 0x80123456, { 8, 4, 100, 1, 0, 0, 0, 0, 0, 0 },
      each_row(rows_linear) },
    { "linear, reversed", 0x80123456, { 8, 4, 100, 1, 0, 1, 0, 0, 0, 0 },
      each_row({ 0x80FF0000, 0x80FF00BF, 0x807F00FF, 0x80003FFF,
                 0x8000FFFF, 0x8000FF3F, 0x807FFF00, 0x80FFBF00 }) },
    { "radial", 0xFF000000, { 8, 4, 100, 1, 0, 0, 1, 0, 0, 0 },
      { repeated(0xFFFF0000, 8), radial_edge, radial_mid, radial_edge } },
    { "reversal takes a number, not true", 0x80123456, { 8, 4, 100, 1, 0, true, 0, 0, 0, 0 },
      each_row(rows_linear) },
    { "numeric strings read as numbers", 0x80123456, { "8", "4", "100", "1", "0", "0" },
      each_row(rows_linear) },
    { "shape 0.9 is linear", 0x80123456, { 8, 4, 100, 1, 0, 0, 0.9, 0, 0, 0 },
      each_row(rows_linear) },
    { "shape -1 is radial", 0xFF000000, { 8, 4, 100, 1, 0, 0, -1, 0, 0, 0 },
      { repeated(0xFFFF0000, 8), radial_edge, radial_mid, radial_edge } },
    { "a NaN shape is radial", 0xFF000000, { 8, 4, 100, 1, 0, 0, 0 / 0, 0, 0, 0 },
      { repeated(0xFFFF0000, 8), radial_edge, radial_mid, radial_edge } },
  }

  for _, kind in ipairs({ "full", "light" }) do
    for _, case in ipairs(cases) do
      local name, fill, args, rows = case[1], case[2], case[3], case[4]
      it(name .. " (" .. kind .. " userdata)", function()
        local b = testbuf.new(kind, 32, fill)
        paint(b:arg(), unpack(args))
        for y = 0, 3 do
          assert.are.same(rows[y + 1], words(b, y * 8, 8), "row " .. y)
        end
        assert.is_true(b:guards_ok())
      end)
    end
  end

  it("repeats for ends 1.9 and saturates for 2", function()
    local b = testbuf.new("light", 8, 0)
    -- Scale 2: v = x/4 - 0.5, wrapped, so the cycle runs twice.
    paint(b:arg(), 8, 1, 100, 2, 0, 0, 0, 0, 1.9, 0)
    assert.are.same({ 0x0000FFFF, 0x007F00FF, 0x00FF0000, 0x007FFF00,
                      0x0000FFFF, 0x007F00FF, 0x00FF0000, 0x007FFF00 }, words(b, 0, 8))
    paint(b:arg(), 8, 1, 100, 2, 0, 0, 0, 0, 2, 0)
    assert.are.same({ 0x00FF0000, 0x00FF0000, 0x00FF0000, 0x007FFF00,
                      0x0000FFFF, 0x007F00FF, 0x00FF0000, 0x00FF0000 }, words(b, 0, 8))
  end)

  -- Odd 7x3 images with every parameter in play: softness 30, scale 2.5,
  -- angle 0.7, offset 10 %, repeating, cyan shift 0.05.  Expected colours
  -- (0xRRGGBB); each word keeps its own alpha byte.
  local odd_cases = {
    { "linear", "light", { 7, 3, 30, 2.5, 0.7, 0, 0, 10, 1, 0.05 }, {
      0x5700FF, 0xFFEA00, 0x0082FF, 0xFF001D, 0x00FF65, 0xD600FF, 0xCEFF00,
      0xFF00C8, 0x2DFF00, 0x2A00FF, 0xFFC500, 0x00A8FF, 0xFF0046, 0x00FF25,
      0xFF1B00, 0x00FFF7, 0xFF00EC, 0x5AFF00, 0x0A00FF, 0xFF9500, 0x00CBFF } },
    { "radial, reversed", "full", { 7, 3, 30, 2.5, 0.7, 1, 1, 10, 1, 0.05 }, {
      0x0FFF00, 0xB700FF, 0xFFD800, 0x05FF00, 0x05FF00, 0xFFD800, 0xB700FF,
      0xC4FF00, 0xFF00C8, 0x00DDFF, 0xFF0049, 0xFF0049, 0x00DDFF, 0xFF00C8,
      0xC4FF00, 0xFF00C8, 0x00DDFF, 0xFF0049, 0xFF0049, 0x00DDFF, 0xFF00C8 } },
  }
  for _, case in ipairs(odd_cases) do
    it("paints an odd 7x3 image, " .. case[1] .. ", keeping each alpha", function()
      local b = varied(case[2], 21)
      local before = words(b, 0, 21)
      paint(b:arg(), unpack(case[3]))
      for i = 1, 21 do
        local alpha = math.floor(before[i] / 0x1000000) * 0x1000000
        assert.are.equal(string.format("%08X", alpha + case[4][i]),
                         string.format("%08X", b:get(i - 1)), "word " .. (i - 1))
      end
      assert.is_true(b:guards_ok())
    end)
  end

  it("paints seven columns for width 7.6, with the centre at 3.8", function()
    local b = testbuf.new("light", 14, 0x80123456)
    paint(b:arg(), 7.6, 2, 100, 1, 0, 0, 0, 0, 0, 0)
    local row = { 0x80FF0000, 0x80FFC900, 0x806BFF00, 0x8000FF5D,
                  0x8000D6FF, 0x80000DFF, 0x80BB00FF }
    assert.are.same(row, words(b, 0, 7))
    assert.are.same(row, words(b, 7, 7))
    assert.is_true(b:guards_ok())
  end)

  it("keeps alpha and clamps channels for softness far outside 0..100", function()
    for _, softness in ipairs({ -1e6, -500, 300, 1e6 }) do
      local b = varied("light", 64)
      local before = words(b, 0, 64)
      paint(b:arg(), 16, 4, softness, 1.3, 0.4, 0, 0, 0, 0, 0.1)
      for i = 0, 63 do
        assert.are.equal(math.floor(before[i + 1] / 0x1000000),
                         math.floor(b:get(i) / 0x1000000), "alpha of word " .. i)
      end
      assert.is_true(b:guards_ok())
    end
    -- c = 10 at u = 0.25 gives S = 1.09: green would be 278, painted 255.
    local b = testbuf.new("light", 24, 0x7F000000)
    paint(b:arg(), 24, 1, 1000, 1, 0, 0, 0, 0, 0, 0)
    assert.are.equal(0x7FFFFF00, b:get(1))
  end)

  it("paints a channel that is not a number as 0", function()
    -- NaN offset: no band test holds, red is flat 255, blue's ramp is NaN.
    local b = testbuf.new("light", 6, 0x33000000)
    paint(b:arg(), 3, 2, 0, 1, 0, 0, 0, 0 / 0, 0, 0)
    assert.are.same(repeated(0x33FF0000, 6), words(b, 0, 6))
    -- Cyan shift exactly 1/6 and hue position exactly 1/3: blue's ramp is 0/0.
    b = testbuf.new("light", 1, 0x44000000)
    paint(b:arg(), 1, 1, 0, 0, 0, 0, 0, 16.666666666666668, 0, 1 / 6)
    assert.are.equal(0x4400FF00, b:get(0))
  end)
end)

describe("sizes below one", function()
  local sizes = { { 0, 4 }, { -3, 4 }, { 0.99, 4 }, { 0 / 0, 4 }, { math.huge, 4 },
                  { 8, 0 }, { 8, -1 }, { 8, 0.5 }, { 8, -math.huge }, { 3e9, 2 } }
  it("paint nothing and raise nothing, even without a buffer", function()
    for _, s in ipairs(sizes) do
      local b = testbuf.new("light", 32, 0x12345678)
      assert.are.equal(7, paint(b:arg(), s[1], s[2], 0, 1, 0, 0, 0, 0, 0, 7))
      assert.are.same(repeated(0x12345678, 32), words(b, 0, 32))
      assert.is_true(b:guards_ok())
      assert.are.equal(7, paint(nil, s[1], s[2], 0, 1, 0, 0, 0, 0, 0, 7))
    end
  end)
end)

describe("refused buffers", function()
  local not_buffers = {
    { "nil", nil }, { "a number", 12345 }, { "a string", "pixels" }, { "a boolean", true },
    { "a table", {} }, { "a function", print }, { "a thread", coroutine.create(function() end) },
    { "a null light userdata", testbuf.null() },
  }
  -- Under LuaJIT, an FFI pointer is a cdata, whose C type the Lua API
  -- cannot see: never taken for an address.
  local ffi_pixels
  if jit then
    local ffi = require "ffi"
    ffi_pixels = ffi.new("uint32_t[8]")
    not_buffers[#not_buffers + 1] = { "a LuaJIT FFI pointer", ffi.cast("void *", ffi_pixels) }
  end
  for _, case in ipairs(not_buffers) do
    it(case[1] .. " is not a pixel buffer", function()
      local ok, err = pcall(paint, case[2], 4, 2, 0, 1)
      assert.is_false(ok)
      assert.matches("argument 1 is not a pixel buffer", err, 1, true)
    end)
  end

  -- A full userdata with a metatable belongs to some library: refused
  -- whatever its size, saying what it is, and left as it was.  What it is,
  -- as a pattern: a file's address has no 0x under PUC Lua on Windows.
  local objects = {
    { "a file handle", function() return io.tmpfile() end, "%(file %(0?x?%x+%)%)" },
    { "a proxy with an empty metatable", function() return newproxy(true) end, "%(userdata%)" },
    { "an object larger than the image", function() return testbuf.new("object", 64, 0x01020304):arg() end,
      "%(testbuf object%)" },
  }
  for _, case in ipairs(objects) do
    it("refuses " .. case[1] .. " as an object of some library", function()
      local object = case[2]()
      local ok, err = pcall(paint, object, 4, 2, 0, 1)
      assert.is_false(ok)
      assert.matches("QuenvaroLine: argument 1 is an object of some library " .. case[3] .. ", not", err)
      assert.matches("not raw pixels: pass the pixels themselves or a pointer to them, such as "
                     .. "a light userdata from the object's own pointer method", err, 1, true)
    end)
  end

  it("writes nothing into an object it refuses", function()
    local b = testbuf.new("object", 16, 0x01020304)
    assert.is_false(pcall(paint, b:arg(), 4, 4, 0, 1))
    assert.are.same(repeated(0x01020304, 16), words(b, 0, 16))
    assert.is_true(b:guards_ok())
  end)

  it("refuses an object whose __tostring fails with its own message", function()
    local object = newproxy(true)
    getmetatable(object).__tostring = function() error("no name") end
    local ok, err = pcall(paint, object, 1, 1)
    assert.is_false(ok)
    assert.matches("an object of some library (userdata), not raw pixels", err, 1, true)
  end)

  it("refuses a missing buffer argument when sizes come later", function()
    -- paint() with no arguments returns nil; with only a width there is none
    assert.is_false(pcall(paint, nil, 1, 1))
  end)

  it("refuses a full userdata smaller than the image, and writes nothing", function()
    local b = testbuf.new("full", 20, 0x01020304, 0)
    local ok, err = pcall(paint, b:arg(), 7, 3, 0, 1)
    assert.is_false(ok)
    assert.matches("80 bytes is too small for 7x3 pixels (84 bytes)", err, 1, true)
    assert.are.same(repeated(0x01020304, 20), words(b, 0, 20))
  end)

  it("computes the size asked for without overflow", function()
    local b = testbuf.new("full", 4, 0, 0)
    local ok, err = pcall(paint, b:arg(), 2147483647, 2147483647)
    assert.is_false(ok)
    assert.matches("16 bytes is too small for 2147483647x2147483647 pixels "
                   .. "(18446744056529682436 bytes)", err, 1, true)
  end)

  it("accepts a full userdata of exactly the image size", function()
    local b = testbuf.new("full", 21, 0, 0)
    paint(b:arg(), 7, 3, 0, 0)
    assert.are.same(repeated(0x0000FFFF, 21), words(b, 0, 21))
  end)
end)

describe("the returned value", function()
  it("is nil for a call with no arguments", function()
    assert.are.equal(1, select("#", paint()))
    assert.is_nil(paint())
  end)

  it("is the last argument passed", function()
    local b = testbuf.new("light", 8)
    assert.are.equal(0.25, paint(b:arg(), 8, 1, 0, 1, 0, 0, 0, 0, 0, 0.25))
    assert.are.equal("extra", paint(b:arg(), 8, 1, 0, 1, 0, 0, 0, 0, 0, 0, 42, "extra"))
    assert.are.equal(4, paint(b:arg(), 8, 1, 0, 4))
    assert.are.equal(b:arg(), paint(b:arg()))
  end)
end)
