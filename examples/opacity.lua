-- Lays the gradient over a picture at an opacity, in percent (default
-- 50): each colour byte moves that part of the way from the picture's to
-- the gradient's, so the picture shows through; 0 leaves it as it was,
-- 100 is the gradient alone.  Alpha stays the picture's.
--   quenvaro-host --in photo.png --out tinted.png opacity.lua 50
local pixels, width, height = ...
local Quenvaro = require "Quenvaro"

Quenvaro.paint(pixels, {
  width = width, height = height,  -- the whole picture, rows packed
  order = "bgra",                  -- quenvaro-host's words are 0xAARRGGBB
  opacity = tonumber(arg[1]) or 50,
})
