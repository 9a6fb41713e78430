-- The per-call cost of each face of paint, side by side in one run: the
-- Lua C function (Quenvaro.paint on a light userdata), the FFI face
-- (Quenvaro.ffi.paint on a cdata array and on a pointer) and the bare C
-- function through the FFI (quenvaro_paint), at 64x64 and 1920x1080.
-- Wall time per call, the best of five rounds (the fill runs on several
-- threads, so CPU time would overstate it).
--   luajit bench/faces_bench.lua BUILD [SECONDS]
-- BUILD: a build folder with the tests (for testbuf's light userdata).
local build, seconds = arg[1], tonumber(arg[2] or "0.3")
package.cpath = build .. "/?.so;" .. build .. "/tests/cmod/?.so;" .. package.cpath
package.path = build .. "/lua/?.lua;" .. package.path
local ffi = require "ffi"
local Quenvaro = require "Quenvaro"
local QF = require "Quenvaro.ffi"
local testbuf = require "testbuf"

ffi.cdef [[
typedef struct { long tv_sec; long tv_nsec; } faces_timespec;
int clock_gettime(int clock, faces_timespec *t);
]]
local now_t = ffi.new("faces_timespec")
local function now()
  ffi.C.clock_gettime(1, now_t)  -- CLOCK_MONOTONIC
  return tonumber(now_t.tv_sec) + tonumber(now_t.tv_nsec) * 1e-9
end

-- ns per call of f, the best of five rounds of about `seconds` / 5 each.
local function time(f)
  local n = 1
  repeat
    local t0 = now()
    for _ = 1, n do f() end
    local dt = now() - t0
    if dt > seconds / 20 then break end
    n = n * 2
  until false
  local best = math.huge
  for _ = 1, 5 do
    local t0 = now()
    for _ = 1, n do f() end
    best = math.min(best, (now() - t0) / n)
  end
  return best * 1e9
end

print(string.format("%-10s %14s %14s %14s %14s", "size", "Lua C call", "FFI array",
                    "FFI pointer", "bare C (FFI)"))
for _, size in ipairs({ { 64, 64 }, { 1920, 1080 } }) do
  local w, h = size[1], size[2]
  local options = { width = w, height = h, shape = "radial", angle = 0.3 }
  local light = testbuf.new("light", w * h, 0, 0)
  local pixels = light:arg()
  local array = ffi.new("uint32_t[?]", w * h)
  local pointer = ffi.cast("uint32_t *", array)
  local image, gradient = ffi.new("quenvaro_image"), ffi.new("quenvaro_gradient")
  QF.C.quenvaro_image_init(image)
  QF.C.quenvaro_gradient_init(gradient)
  image.pixels, image.width, image.height = array, w, h
  gradient.shape, gradient.angle = 1, 0.3
  print(string.format("%-10s %11.0f ns %11.0f ns %11.0f ns %11.0f ns", w .. "x" .. h,
    time(function() Quenvaro.paint(pixels, options) end),
    time(function() QF.paint(array, options) end),
    time(function() QF.paint(pointer, options) end),
    time(function() QF.C.quenvaro_paint(image, gradient, nil) end)))
end
