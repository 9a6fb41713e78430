-- Paints a small buffer and prints its first row as words (AARRGGBB).
-- Run with Quenvaro.so and testbuf.so on package.cpath; the stand-in host
-- gives real images instead.
local testbuf = require "testbuf"
local Quenvaro = require "Quenvaro"

local width, height = 8, 4
local buffer = testbuf.new("light", width * height, 0x80000000)
-- softness 100, scale 1, angle 0, not reversed, linear, no offset, saturate
Quenvaro.QuenvaroLine(buffer:arg(), width, height, 100, 1, 0, 0, 0, 0, 0, 0)
for x = 0, width - 1 do
  io.write(string.format("%08X ", buffer:get(x)))
end
io.write("\n")
