-- require "Quenvaro.ffi" under LuaJIT: its paint beside Quenvaro.paint on
-- the same options, cdata arrays and pointers against full and light
-- userdata: the same words, the same refusals with the same messages, a
-- short array refused for its size, a pointer to an array measured by the
-- array; a call re-entered while it reads its options paints with its own.
-- Under Lua 5.1 the require's error.
local Quenvaro = require "Quenvaro"
local testbuf = require "testbuf"

if not jit then
  describe("Quenvaro.ffi under Lua 5.1", function()
    it("refuses to load, saying what to use instead", function()
      local ok, err = pcall(require, "Quenvaro.ffi")
      assert.is_false(ok)
      assert.matches("Quenvaro.ffi needs LuaJIT's FFI", err, 1, true)
      assert.matches('use require "Quenvaro" and Quenvaro.paint', err, 1, true)
    end)
  end)
  return
end

local ffi = require "ffi"
local QF = require "Quenvaro.ffi"

-- A struct over a 75- or 74-word buffer: its field is an array reference.
ffi.cdef [[
typedef struct { uint32_t px[75]; } ffi_spec_frame;
typedef struct { uint32_t px[74]; } ffi_spec_short_frame;
]]

local function with(options, more)
  local t = {}
  for k, v in pairs(options) do t[k] = v end
  for k, v in pairs(more) do t[k] = v end
  return t
end

-- n words that all differ, in a cdata array and in a testbuf.
local function pattern(i) return (0x5A000000 + i * 0x01020304) % 0x100000000 end
local function array(n)
  local a = ffi.new("uint32_t[?]", n)
  for i = 0, n - 1 do a[i] = pattern(i) end
  return a
end
-- guards: testbuf's guard words (a full userdata's length counts them).
local function userdata(kind, n, guards)
  local b = testbuf.new(kind, n, 0, guards)
  for i = 0, n - 1 do b:set(i, pattern(i)) end
  return b
end
local function same_words(a, b, n, note)
  for i = 0, n - 1 do
    assert.are.equal(string.format("%08X", b:get(i)), string.format("%08X", tonumber(a[i])),
                     note .. ", word " .. i)
  end
end

-- Options that paint, each on a 12x5 image of 15-word rows (75 words).
local base = { width = 12, height = 5, stride = 15 }
local painting = {
  {}, { shape = "radial", softness = 30 }, { angle = 0.7, scale = 2.5, ends = "saturate" },
  { reverse = true, offset = 10, cyan_shift = 0.05 }, { order = "rgba", x = 3, y = 1, w = 7, h = 3 },
  { order = "argb", x = 11, y = 4 }, { order = "abgr", shape = "radial", y = 2, h = 2 },
  setmetatable({ angle = 0.3 }, { __index = { shape = "radial", colour = "red" } }),
  { shape = "conic", angle = 1.1, cx = 2.5, cy = -4 }, { opacity = 37, shape = "radial", cy = 1 },
}
-- Options that Quenvaro.paint refuses, most on the base image; the FFI face
-- must give its message.  A key set to false is taken out of the base.
local refused = {
  { height = 5, width = false }, { width = 12, height = false }, { colour = 3 }, { [1] = "x" }, { angle = "0.5" },
  { scale = {} }, { width = true }, { reverse = 1 }, { shape = 1 }, { offset = math.huge },
  { width = -math.huge }, { width = 7.5 }, { height = 0 }, { width = 2 ^ 31 }, { stride = 11 },
  { stride = 0 }, { x = 12 }, { x = -1 }, { y = 0.5 }, { x = 2, w = 11 }, { w = 0 },
  { y = 1, h = 5 }, { order = "RGBA" }, { shape = "round" }, { ends = "clamp" },
  { opacity = 101 }, { opacity = 0.5 }, { cx = 0 / 0 }, { cy = -math.huge },
  { order = string.rep("ab", 30) }, { order = "bgra\0\"x\\\n\1272" }, { ["wid\nth"] = 8 },
  setmetatable({}, { __index = { order = "RGBA" } }),
}

local function message_of(f, ...)
  local ok, err = pcall(f, ...)
  assert.is_false(ok)
  return err
end

describe("Quenvaro.ffi.paint", function()
  it("paints a cdata array as Quenvaro.paint paints a full userdata", function()
    for i, more in ipairs(painting) do
      local options = setmetatable(with(more, base), getmetatable(more))
      local a, b = array(75), userdata("full", 75, 0)
      QF.paint(a, options)
      Quenvaro.paint(b:arg(), options)
      same_words(a, b, 75, "case " .. i)
    end
  end)

  it("paints through a cdata pointer as Quenvaro.paint through a light userdata", function()
    for i, more in ipairs(painting) do
      local options = setmetatable(with(more, base), getmetatable(more))
      -- the image between two guard words
      local a, b = ffi.new("uint32_t[77]", 0xDEADBEEF), userdata("light", 75)
      local inner = ffi.cast("uint32_t *", a + 1)
      for j = 0, 74 do inner[j] = pattern(j) end
      QF.paint(inner, options)
      Quenvaro.paint(b:arg(), options)
      assert.are.equal(0xDEADBEEF, tonumber(a[0]))
      assert.are.equal(0xDEADBEEF, tonumber(a[76]))
      same_words(inner, b, 75, "case " .. i)
      assert.is_true(b:guards_ok())
    end
  end)

  it("refuses what Quenvaro.paint refuses, with its message, and writes nothing", function()
    for i, more in ipairs(refused) do
      local options = setmetatable(with(base, more), getmetatable(more))
      for k, v in pairs(more) do if v == false then options[k] = nil end end
      local a = array(75)
      local want = message_of(Quenvaro.paint, userdata("full", 75, 0):arg(), options)
      assert.are.equal(want, message_of(QF.paint, a, options), "case " .. i)
      assert.are.equal(want, message_of(QF.paint, ffi.cast("void *", a), options), "case " .. i)
      for j = 0, 74 do assert.are.equal(pattern(j), tonumber(a[j]), "case " .. i) end
    end
  end)

  it("reads every option the library lists as Quenvaro.paint reads it", function()
    local o, names = 0, {}
    while QF.C.quenvaro_option_name(o) ~= nil do
      names[#names + 1] = ffi.string(QF.C.quenvaro_option_name(o))
      o = o + 1
    end
    assert.are.equal(19, #names)
    for _, name in ipairs(names) do
      for _, v in ipairs({ {}, "not one of them", true, 0.5 }) do
        local options = with(base, { [name] = v })
        local ok = pcall(Quenvaro.paint, userdata("full", 75, 0):arg(), options)
        local ffi_ok, ffi_err = pcall(QF.paint, array(75), options)
        assert.are.equal(ok, ffi_ok, name)
        if not ok then
          assert.are.equal(message_of(Quenvaro.paint, userdata("full", 75, 0):arg(), options), ffi_err, name)
        end
      end
    end
  end)

  it("refuses a short array with the size message and accepts one of exactly stride x height words", function()
    local want = message_of(Quenvaro.paint, userdata("full", 74, 0):arg(), base)
    assert.are.equal("Quenvaro.paint: pixel buffer of 296 bytes is too small for 12x5 pixels at a "
                     .. "stride of 15 words (300 bytes)", want)
    local short = array(74)
    assert.are.equal(want, message_of(QF.paint, short, base))
    for j = 0, 73 do assert.are.equal(pattern(j), tonumber(short[j])) end
    assert.are.equal(want, message_of(QF.paint, ffi.new("uint8_t[296]"), base))
    QF.paint(ffi.new("uint8_t[300]"), base)
  end)

  it("measures a pointer to an array by the array it points at, and an array field as an array", function()
    local short = "pixel buffer of 296 bytes is too small for 12x5 pixels at a stride of 15 words (300 bytes)"
    local cases = {
      -- what the 75-word array is passed as, the options, the refusal or nil
      { function(a) return ffi.cast("uint32_t (*)[75]", a) end, base },
      { function(a) return ffi.cast("uint32_t (*)[5][15]", a) end, base },
      { function(a) return ffi.cast("ffi_spec_frame *", a).px end, base },
      -- an array of a length not known, a pointer to a pointer: trusted
      { function(a) return ffi.cast("uint32_t (*)[]", a) end, base },
      { function(a) return ffi.cast("uint32_t (**)[75]", a) end, base },
      { function(a) return ffi.cast("uint32_t (*)[74]", a) end, base, short },
      { function(a) return ffi.cast("ffi_spec_short_frame *", a).px end, base, short },
      { function(a) return ffi.cast("uint32_t (*)[1]", a) end, { width = 2, height = 1 },
        "pixel buffer of 4 bytes is too small for 2x1 pixels at a stride of 2 words (8 bytes)" },
    }
    for i, case in ipairs(cases) do
      local make, options, refusal = case[1], case[2], case[3]
      local a = array(75)
      if refusal then
        assert.are.equal("Quenvaro.paint: " .. refusal, message_of(QF.paint, make(a), options), "case " .. i)
        for j = 0, 74 do assert.are.equal(pattern(j), tonumber(a[j]), "case " .. i) end
      else
        QF.paint(make(a), options)
        local b = userdata("full", 75, 0)
        Quenvaro.paint(b:arg(), options)
        same_words(a, b, 75, "case " .. i)
      end
    end
  end)

  it("refuses what is not a cdata buffer, as Quenvaro.paint does", function()
    local cases = {
      { function() return {}, base end, "argument 1 is not a pixel buffer (got table)" },
      { function() end, "argument 1 is not a pixel buffer (got nil)" },
      { function() return array(75), base, 1 end, "takes the pixels and a table of options (got 3 arguments)" },
      { function() return array(75), "width=8" end, 'argument 2 is not a table of options (got "width=8")' },
      { function() return ffi.new("uint32_t *"), base end, "the pixels are a null pointer" },
      { function() return ffi.cast("char *", array(75)) + 1, base end, "the pixels are not aligned to 4 bytes" },
      { function() return ffi.new("int", 3), base end,
        "argument 1 is not a pixel buffer (got ctype<int>, not a pointer or an array)" },
      { function() return ffi.cast("void (*)(int)", array(75)), base end,
        "argument 1 is not a pixel buffer (got ctype<void (*)()>, not a pointer or an array)" },
      { function() return ffi.new("uint32_t (*)[75]"), base end, "the pixels are a null pointer" },
      -- a C type where a cdata of it belongs
      { function() return ffi.typeof("uint32_t *"), base end,
        "argument 1 is not a pixel buffer (got the C type ctype<unsigned int *> itself, not a cdata pointer or array)" },
      { function() return ffi.typeof("uint32_t[?]"), base end,
        "argument 1 is not a pixel buffer (got the C type ctype<unsigned int [?]> itself, not a cdata pointer or array)" },
      { function() return ffi.typeof("uint32_t[75]"), base end,
        "argument 1 is not a pixel buffer (got the C type ctype<unsigned int [75]> itself, not a cdata pointer or array)" },
      -- words that may not be written
      { function() return ffi.cast("const uint32_t *", array(75)), base end,
        "argument 1 is not a pixel buffer (got ctype<const unsigned int *>, whose words are const: they are painted in place)" },
      { function() return ffi.new("const uint32_t[75]"), base end,
        "argument 1 is not a pixel buffer (got ctype<const unsigned int [75]>, whose words are const: they are painted in place)" },
      { function() return ffi.cast("const uint32_t (*)[75]", array(75)), base end,
        "argument 1 is not a pixel buffer (got ctype<const unsigned int (*)[75]>, whose words are const: they are painted in place)" },
      { function() return ffi.cast("volatile uint32_t *", array(75)), base end,
        "argument 1 is not a pixel buffer (got ctype<volatile unsigned int *>, whose words are volatile: they are painted in place)" },
    }
    for i, case in ipairs(cases) do
      assert.are.equal("Quenvaro.paint: " .. case[2], message_of(QF.paint, case[1]()), "case " .. i)
    end
  end)

  it("is the module's own C interface, of the header's version", function()
    assert.are.equal(Quenvaro.info().version,
      string.format("%d.%d.%d", math.floor(QF.C.quenvaro_version() / 10000),
                    math.floor(QF.C.quenvaro_version() / 100) % 100, QF.C.quenvaro_version() % 100))
  end)
end)

describe("Quenvaro.ffi.paint re-entered while it reads its options", function()
  -- One call's size leaking into the other paints too few words of a
  -- 100x100 array, or too many through a pointer at a 4x4 image: that one
  -- is the start of a 10,000-word array, so that the words past it are
  -- there to be overwritten.
  local big = { width = 100, height = 100, angle = 0.3 }
  local small = { width = 4, height = 4, order = "rgba", ends = "saturate" }
  local cases = {
    -- the outer call's options and buffer, the inner call's options, and
    -- whether the inner call paints from the outer's __index or from
    -- another coroutine while the outer one waits in its __index
    { big, "array", small, "paints" }, { small, "pointer", big, "paints" },
    { big, "array", small, "yields" }, { small, "pointer", big, "yields" },
  }
  local function reference(options, n)
    local b = userdata("full", n, 0)
    Quenvaro.paint(b:arg(), options)
    return b
  end

  it("paints each call with its own options, from an __index that paints or yields to a coroutine that paints", function()
    for i, case in ipairs(cases) do
      local outer, kind, inner, how = case[1], case[2], case[3], case[4]
      local note = "case " .. i
      local outer_words, inner_words = outer.width * outer.height, inner.width * inner.height
      local a = array(10000)
      local outer_buffer = kind == "array" and a or ffi.cast("uint32_t *", a)
      local inner_buffer = array(inner_words)
      local options = setmetatable(with(outer, {}), { __index = function(_, name)
        if name ~= "shape" then return nil end
        if how == "paints" then QF.paint(inner_buffer, inner) else coroutine.yield() end
        return "radial"
      end })
      if how == "paints" then
        QF.paint(outer_buffer, options)
      else
        local co = coroutine.create(QF.paint)
        assert(coroutine.resume(co, outer_buffer, options))
        assert.are.equal("suspended", coroutine.status(co), note)
        coroutine.wrap(QF.paint)(inner_buffer, inner)
        assert(coroutine.resume(co))
        assert.are.equal("dead", coroutine.status(co), note)
      end
      same_words(a, reference(with(outer, { shape = "radial" }), outer_words), outer_words, note .. ", outer")
      for j = outer_words, 9999 do assert.are.equal(pattern(j), tonumber(a[j]), note .. ", past the outer image") end
      same_words(inner_buffer, reference(inner, inner_words), inner_words, note .. ", inner")
    end
  end)
end)
