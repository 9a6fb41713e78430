-- Quenvaro.paint as a script sees it: each option against QuenvaroLine's
-- positional arguments, the byte orders, strides and rectangles with guard
-- words around them, and every refusal with its message.  Runs under
-- lua5.1 and LuaJIT.
local testbuf = require "testbuf"
local Quenvaro = require "Quenvaro"

local function words(b, first, n)
  local out = {}
  for i = 0, n - 1 do out[#out + 1] = b:get(first + i) end
  return out
end

-- n words that all differ, alpha bytes included (the pattern of the other
-- spec), in a buffer of the given kind with `guards` guard words.
local function varied(kind, n, guards)
  local b = testbuf.new(kind, n, 0, guards)
  for i = 0, n - 1 do b:set(i, (0x5A000000 + i * 0x01020304) % 0x100000000) end
  return b
end

local function hex(list)
  local out = {}
  for i, w in ipairs(list) do out[i] = string.format("%08X", w) end
  return out
end

-- The bytes of word w: byte(w, 0) is bits 0-7, the lowest address on the
-- little-endian machines the module is built for.
local function byte(w, i) return math.floor(w / 2 ^ (8 * i)) % 256 end
local function word(b0, b1, b2, b3) return b0 + b1 * 2 ^ 8 + b2 * 2 ^ 16 + b3 * 2 ^ 24 end

-- Each option, its value, and QuenvaroLine's arguments 4 to 11 for the same
-- gradient (the defaults: softness 100, scale 1, angle 0, not reversed,
-- linear, no offset, repeating, no cyan shift).
local defaults = { 100, 1, 0, 0, 0, 0, 1, 0 }
local function line_args(changes)
  local a = { unpack(defaults) }
  for k, v in pairs(changes) do a[k] = v end
  return a
end
local gradient_cases = {
  { "the defaults", {}, line_args({}) },
  { "shape radial", { shape = "radial" }, line_args({ [5] = 1 }) },
  { "shape linear", { shape = "linear" }, line_args({}) },
  { "angle", { angle = 0.7 }, line_args({ [3] = 0.7 }) },
  { "scale", { scale = 2.5 }, line_args({ [2] = 2.5 }) },
  { "ends saturate", { ends = "saturate", scale = 1.7 }, line_args({ [2] = 1.7, [7] = 0 }) },
  { "ends repeat", { ends = "repeat", scale = 1.7 }, line_args({ [2] = 1.7 }) },
  { "reverse", { reverse = true }, line_args({ [4] = 1 }) },
  { "reverse false", { reverse = false }, line_args({}) },
  { "offset", { offset = 25 }, line_args({ [6] = 25 }) },
  { "softness", { softness = 30 }, line_args({ [1] = 30 }) },
  { "cyan_shift", { cyan_shift = 0.05 }, line_args({ [8] = 0.05 }) },
  { "everything at once", { shape = "radial", angle = 0.7, scale = 2.5, ends = "saturate",
      reverse = true, offset = 10, softness = 30, cyan_shift = 0.05 },
    { 30, 2.5, 0.7, 1, 1, 10, 0, 0.05 } },
}

local function with(options, more)
  local t = {}
  for k, v in pairs(options) do t[k] = v end
  for k, v in pairs(more) do t[k] = v end
  return t
end

describe("Quenvaro.paint in bgra on a whole packed image", function()
  for _, kind in ipairs({ "full", "light" }) do
    for _, case in ipairs(gradient_cases) do
      it("paints what QuenvaroLine paints: " .. case[1] .. " (" .. kind .. " userdata)", function()
        local line, paint = varied(kind, 21), varied(kind, 21)
        Quenvaro.QuenvaroLine(line:arg(), 7, 3, unpack(case[3]))
        local options = with(case[2], { width = 7, height = 3 })
        assert.are.equal(0, select("#", Quenvaro.paint(paint:arg(), options)))
        assert.are.same(hex(words(line, 0, 21)), hex(words(paint, 0, 21)))
        assert.is_true(paint:guards_ok())
      end)
    end
  end

  it("takes the order, the stride and the rectangle at their defaults explicitly", function()
    local a, b = varied("light", 40), varied("light", 40)
    Quenvaro.paint(a:arg(), { width = 8, height = 5, angle = 0.3 })
    Quenvaro.paint(b:arg(), { width = 8, height = 5, angle = 0.3, order = "bgra", stride = 8,
                              x = 0, y = 0, w = 8, h = 5 })
    assert.are.same(hex(words(a, 0, 40)), hex(words(b, 0, 40)))
  end)
end)

describe("Quenvaro.paint's byte orders", function()
  -- Where each order keeps red, green, blue and alpha (byte offsets).
  local orders = {
    bgra = { 2, 1, 0, 3 }, rgba = { 0, 1, 2, 3 }, argb = { 1, 2, 3, 0 }, abgr = { 3, 2, 1, 0 },
  }
  for name, at in pairs(orders) do
    it("puts the colour bytes where " .. name .. " has them and keeps its alpha byte", function()
      local reference, painted = varied("full", 21), varied("full", 21)
      local before = words(painted, 0, 21)
      local options = { width = 7, height = 3, softness = 30, scale = 2.5, angle = 0.7 }
      Quenvaro.QuenvaroLine(reference:arg(), 7, 3, 30, 2.5, 0.7, 0, 0, 0, 1, 0)
      Quenvaro.paint(painted:arg(), with(options, { order = name }))
      for i = 0, 20 do
        local r = reference:get(i)
        local bytes = {}
        bytes[at[1]] = byte(r, 2)
        bytes[at[2]] = byte(r, 1)
        bytes[at[3]] = byte(r, 0)
        bytes[at[4]] = byte(before[i + 1], at[4])
        assert.are.equal(string.format("%08X", word(bytes[0], bytes[1], bytes[2], bytes[3])),
                         string.format("%08X", painted:get(i)), "word " .. i)
      end
    end)
  end
end)

describe("Quenvaro.paint's strides and rectangles", function()
  -- A 12x5 image in rows of 15 words, with guards after it.
  local function image() return varied("full", 75, 6) end

  local rectangles = {
    { "the whole image with padded rows", { stride = 15 }, 0, 0, 12, 5 },
    { "an inner rectangle", { stride = 15, x = 3, y = 1, w = 7, h = 3 }, 3, 1, 7, 3 },
    { "from x and y to the edges", { stride = 15, x = 4, y = 2 }, 4, 2, 8, 3 },
    { "one pixel in the corner", { stride = 15, x = 11, y = 4, w = 1, h = 1 }, 11, 4, 1, 1 },
    { "a band of full rows", { stride = 15, y = 3, h = 2 }, 0, 3, 12, 2 },
  }
  for _, case in ipairs(rectangles) do
    it("paints " .. case[1] .. " as QuenvaroLine paints an image of its size, and nothing else", function()
      local x, y, w, h = case[3], case[4], case[5], case[6]
      local b = image()
      local before = words(b, 0, 75)
      local options = with(case[2], { width = 12, height = 5, order = "bgra", angle = 0.4,
                                      softness = 60, shape = "linear", scale = 1.5 })
      Quenvaro.paint(b:arg(), options)
      -- The rectangle's own words, painted by QuenvaroLine as a w x h image.
      local alone = testbuf.new("light", w * h)
      for j = 0, h - 1 do
        for i = 0, w - 1 do alone:set(j * w + i, before[(y + j) * 15 + x + i + 1]) end
      end
      Quenvaro.QuenvaroLine(alone:arg(), w, h, 60, 1.5, 0.4, 0, 0, 0, 1, 0)
      for n = 0, 74 do
        local row, column = math.floor(n / 15), n % 15
        local want = before[n + 1]
        if row >= y and row < y + h and column >= x and column < x + w then
          want = alone:get((row - y) * w + column - x)
        end
        assert.are.equal(string.format("%08X", want), string.format("%08X", b:get(n)),
                         "word " .. n .. " (" .. column .. ", " .. row .. ")")
      end
      assert.is_true(b:guards_ok())
    end)
  end

  it("accepts a full userdata of exactly stride x height words", function()
    local b = testbuf.new("full", 20, 0x01020304, 0)
    Quenvaro.paint(b:arg(), { width = 3, height = 4, stride = 5 })
    assert.are.equal(0x01020304, b:get(3))  -- padding
    assert.are_not.equal(0x01020304, b:get(0))
  end)

  it("trusts a light userdata", function()
    local b = testbuf.new("light", 2 * 9, 0x01020304)
    Quenvaro.paint(b:arg(), { width = 4, height = 2, stride = 9, x = 1, w = 2 })
    assert.are.same({ 0x01020304, 0x01020304, 0x01020304, 0x01020304 }, { b:get(0), b:get(3), b:get(9), b:get(12) })
    assert.is_true(b:guards_ok())
  end)
end)

describe("Quenvaro.paint's conic shape, opacity and centre", function()
  it("turns the conic shape from the start ray toward +y in the image's proportions", function()
    -- 8x4, centre (4, 2): right of it red, below it a quarter turn on,
    -- left of it cyan, above it three quarters on.
    local b = testbuf.new("full", 32, 0x80000000)
    Quenvaro.paint(b:arg(), { width = 8, height = 4, shape = "conic" })
    assert.are.same(hex({ 0x80FF0000, 0x807FFF00, 0x8000FFFF, 0x807F00FF }),
                    hex({ b:get(2 * 8 + 7), b:get(3 * 8 + 4), b:get(2 * 8 + 0), b:get(0 * 8 + 4) }))
    -- Started a quarter turn on, the ray below the centre is red.
    Quenvaro.paint(b:arg(), { width = 8, height = 4, shape = "conic", angle = math.pi / 2 })
    assert.are.equal(0x80FF0000, b:get(3 * 8 + 4))
  end)

  it("lays the gradient over the old colours at an opacity, keeping alpha", function()
    local cases = {
      -- opacity, the old word, the word at column 0 (red at full opacity)
      { 100, 0x80000000, 0x80FF0000 }, { 0, 0x12345678, 0x12345678 },
      { 50, 0x80000000, 0x80800000 }, { 50, 0x4000FFFF, 0x40807F7F }, { 1, 0xFF000000, 0xFF030000 },
    }
    for _, case in ipairs(cases) do
      local b = testbuf.new("full", 32, case[2])
      Quenvaro.paint(b:arg(), { width = 8, height = 4, opacity = case[1] })
      assert.are.equal(string.format("%08X", case[3]), string.format("%08X", b:get(8)), "opacity " .. case[1])
    end
  end)

  it("paints the middle as the centre when cx and cy are given as it, and moves with them", function()
    for _, shape in ipairs({ "radial", "conic" }) do
      local a, b, c = varied("full", 40), varied("full", 40), varied("full", 40)
      Quenvaro.paint(a:arg(), { width = 8, height = 5, shape = shape, angle = 0.4 })
      Quenvaro.paint(b:arg(), { width = 8, height = 5, shape = shape, angle = 0.4, cx = 4, cy = 2.5 })
      Quenvaro.paint(c:arg(), { width = 8, height = 5, shape = shape, angle = 0.4, cx = 4.5, cy = 2.5 })
      assert.are.same(hex(words(a, 0, 40)), hex(words(b, 0, 40)), shape)
      assert.is_true(table.concat(hex(words(a, 0, 40))) ~= table.concat(hex(words(c, 0, 40))), shape)
    end
  end)
end)

describe("Quenvaro.paint's options behind a metatable", function()
  -- The table's own keys over its defaults' (setmetatable(options, {__index = defaults})).
  local function behind(own, defaults) return setmetatable(own, { __index = defaults }) end

  it("reads the options a table of defaults supplies, its own keys first", function()
    local cases = {
      { behind({ angle = 0.3 }, { width = 7, height = 3, order = "rgba", angle = 2, shape = "radial" }),
        { width = 7, height = 3, order = "rgba", angle = 0.3, shape = "radial" } },
      -- two levels of defaults, and __index as a function
      { behind({ width = 7 }, behind({ height = 3 }, { reverse = true, x = 2 })),
        { width = 7, height = 3, reverse = true, x = 2 } },
      { behind({ width = 7, height = 3 }, function(_, k) if k == "softness" then return 20 end end),
        { width = 7, height = 3, softness = 20 } },
    }
    for i, case in ipairs(cases) do
      local inherited, plain = varied("full", 21), varied("full", 21)
      Quenvaro.paint(inherited:arg(), case[1])
      Quenvaro.paint(plain:arg(), case[2])
      assert.are.same(hex(words(plain, 0, 21)), hex(words(inherited, 0, 21)), "case " .. i)
    end
  end)

  it("refuses a bad inherited value as it refuses its own, and never looks for the defaults' other keys", function()
    local b = varied("full", 21)
    local ok, err = pcall(Quenvaro.paint, b:arg(), behind({ width = 7, height = 3 }, { order = "RGBA" }))
    assert.is_false(ok)
    assert.are.equal('Quenvaro.paint: option "order" must be "bgra", "rgba", "argb" or "abgr" (got "RGBA")', err)
    local painted = varied("full", 21)
    Quenvaro.paint(painted:arg(), behind({ width = 7, height = 3 }, { colour = "red" }))
    local plain = varied("full", 21)
    Quenvaro.paint(plain:arg(), { width = 7, height = 3 })
    assert.are.same(hex(words(plain, 0, 21)), hex(words(painted, 0, 21)))
  end)
end)

describe("Quenvaro.paint's refusals", function()
  local base = { width = 8, height = 4 }
  -- name, the options, the message after "Quenvaro.paint: "
  local cases = {
    { "width missing", { height = 4 }, 'option "width" is missing (the image\'s width in pixels)' },
    { "height missing", { width = 8 }, 'option "height" is missing (the image\'s height in pixels)' },
    { "an unknown key", with(base, { colour = 3 }), 'unknown option "colour" (set to 3)' },
    { "a key in the wrong case", with(base, { Width = 8 }), 'unknown option "Width" (set to 8)' },
    { "a key that is not a string", with(base, { [1] = "x" }), 'unknown option 1 (set to "x")' },
    { "a numeric string", with(base, { angle = "0.5" }), 'option "angle" must be a number (got "0.5")' },
    { "a table for a number", with(base, { scale = {} }), 'option "scale" must be a number (got a table)' },
    { "a boolean for a size", { width = true, height = 4 }, 'option "width" must be a number (got true)' },
    { "a number for a boolean", with(base, { reverse = 1 }), 'option "reverse" must be true or false (got 1)' },
    { "a number for a choice", with(base, { shape = 1 }), 'option "shape" must be "linear", "radial" or "conic" (got 1)' },
    { "an infinite number", with(base, { offset = math.huge }), 'option "offset" must be a finite number (got inf)' },
    { "an infinite size", { width = -math.huge, height = 4 }, 'option "width" must be a finite number (got -inf)' },
    { "a fractional width", { width = 7.5, height = 4 }, 'option "width" must be a whole number from 1 to 2147483647 (got 7.5)' },
    { "a height of 0", { width = 8, height = 0 }, 'option "height" must be a whole number from 1 to 2147483647 (got 0)' },
    { "a width of 2^31", { width = 2 ^ 31, height = 1 }, 'option "width" must be a whole number from 1 to 2147483647 (got 2147483648)' },
    { "a stride below the width", with(base, { stride = 7 }), 'option "stride" must be a whole number from 8 to 2147483647 (from the width on) (got 7)' },
    { "x past the image", with(base, { x = 8 }), 'option "x" must be a whole number from 0 to 7 (inside the 8x4 image) (got 8)' },
    { "a negative x", with(base, { x = -1 }), 'option "x" must be a whole number from 0 to 7 (inside the 8x4 image) (got -1)' },
    { "y past the image", with(base, { y = 4 }), 'option "y" must be a whole number from 0 to 3 (inside the 8x4 image) (got 4)' },
    { "a fractional y", with(base, { y = 0.5 }), 'option "y" must be a whole number from 0 to 3 (inside the 8x4 image) (got 0.5)' },
    { "w past the right edge", with(base, { x = 2, w = 7 }), 'option "w" must be a whole number from 1 to 6 (the 8x4 image\'s width from x = 2) (got 7)' },
    { "w of 0", with(base, { w = 0 }), 'option "w" must be a whole number from 1 to 8 (the 8x4 image\'s width from x = 0) (got 0)' },
    { "h past the bottom edge", with(base, { y = 1, h = 4 }), 'option "h" must be a whole number from 1 to 3 (the 8x4 image\'s height from y = 1) (got 4)' },
    { "an unknown order", with(base, { order = "RGBA" }), 'option "order" must be "bgra", "rgba", "argb" or "abgr" (got "RGBA")' },
    { "an unknown shape", with(base, { shape = "round" }), 'option "shape" must be "linear", "radial" or "conic" (got "round")' },
    { "unknown ends", with(base, { ends = "clamp" }), 'option "ends" must be "repeat" or "saturate" (got "clamp")' },
    { "an opacity past 100", with(base, { opacity = 101 }), 'option "opacity" must be a whole number from 0 to 100 (got 101)' },
    { "a negative opacity", with(base, { opacity = -1 }), 'option "opacity" must be a whole number from 0 to 100 (got -1)' },
    { "a fractional opacity", with(base, { opacity = 50.5 }), 'option "opacity" must be a whole number from 0 to 100 (got 50.5)' },
    { "an opacity that is a string", with(base, { opacity = "50%" }), 'option "opacity" must be a number (got "50%")' },
    { "an infinite centre", with(base, { cx = math.huge }), 'option "cx" must be a finite number (got inf)' },
    { "a centre that is a table", with(base, { cy = { 1, 2 } }), 'option "cy" must be a number (got a table)' },
    { "a long string, cut short", with(base, { order = string.rep("ab", 30) }),
      'option "order" must be "bgra", "rgba", "argb" or "abgr" (got "' .. string.rep("ab", 20) .. '...")' },
    { "a string holding a NUL, shown escaped", with(base, { order = "bgra\0\"x\\\n\1272" }),
      'option "order" must be "bgra", "rgba", "argb" or "abgr" (got "bgra\\000\\"x\\\\\\n\\1272")' },
    { "a key holding a line break", with(base, { ["wid\nth"] = 8 }), 'unknown option "wid\\nth" (set to 8)' },
  }
  for _, case in ipairs(cases) do
    it("refuses " .. case[1] .. ", naming the key and the value, and writes nothing", function()
      local b = testbuf.new("full", 32, 0x01020304)
      local ok, err = pcall(Quenvaro.paint, b:arg(), case[2])
      assert.is_false(ok)
      assert.are.equal("Quenvaro.paint: " .. case[3], err)
      assert.are.same(words(testbuf.new("full", 32, 0x01020304), 0, 32), words(b, 0, 32))
      assert.is_true(b:guards_ok())
    end)
  end

  it("refuses a NaN, whatever the C library calls it", function()
    local ok, err = pcall(Quenvaro.paint, testbuf.new("full", 32):arg(), with(base, { softness = 0 / 0 }))
    assert.is_false(ok)
    assert.matches('^Quenvaro%.paint: option "softness" must be a finite number %(got %-?nan%)$', err)
  end)

  local arguments = {
    { "options that are not a table", function(b) return b, "width=8" end,
      'argument 2 is not a table of options (got "width=8")' },
    { "no options", function(b) return b end, "argument 2 is not a table of options (got nil)" },
    { "no argument at all", function() end, "argument 1 is not a pixel buffer (got nil)" },
    { "an argument too many", function(b) return b, base, 1 end,
      "takes the pixels and a table of options (got 3 arguments)" },
    { "a table as the buffer", function() return {}, base end,
      "argument 1 is not a pixel buffer (got table)" },
    { "a null light userdata", function() return testbuf.null(), base end,
      "argument 1 is not a pixel buffer (got a null light userdata)" },
    { "an object", function() return testbuf.new("object", 64):arg(), base end,
      "argument 1 is an object of some library (testbuf object), not raw pixels: pass the pixels "
      .. "themselves or a pointer to them, such as a light userdata from the object's own pointer method" },
    { "a full userdata one word short of stride x height", function(b) return b, with(base, { stride = 10, h = 1 }) end,
      "pixel buffer of 156 bytes is too small for 8x4 pixels at a stride of 10 words (160 bytes)" },
    { "a full userdata smaller than the image", function(b) return b, { width = 8, height = 5 } end,
      "pixel buffer of 156 bytes is too small for 8x5 pixels at a stride of 8 words (160 bytes)" },
  }
  for _, case in ipairs(arguments) do
    it("refuses " .. case[1], function()
      local b = testbuf.new("full", 39, 0x01020304, 0)
      local ok, err = pcall(Quenvaro.paint, case[2](b:arg()))
      assert.is_false(ok)
      assert.are.equal("Quenvaro.paint: " .. case[3], err)
      assert.are.same(words(testbuf.new("full", 39, 0x01020304, 0), 0, 39), words(b, 0, 39))
    end)
  end

  it("refuses a bad buffer before it reads the options", function()
    local ok, err = pcall(Quenvaro.paint, nil, { colour = 1 })
    assert.is_false(ok)
    assert.are.equal("Quenvaro.paint: argument 1 is not a pixel buffer (got nil)", err)
  end)
end)
