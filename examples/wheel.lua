-- A colour wheel: the conic shape, the hue turning about a centre, red on
-- the ray to the right of it, a quarter turn on (yellowish green) below it
-- and cyan to its left, as the angle turns: clockwise, since rows run down.
-- The turn is measured in the image's proportions, so a square image gives
-- a round wheel and a wide one an elliptical wheel, as its radial shape
-- gives ellipses.  The centre defaults to the middle; two arguments move
-- it, in pixels from the top left, anywhere, outside the image too.
--   quenvaro-host --size 180x180 --out wheel.png wheel.lua
--   quenvaro-host --size 320x180 --out off.png wheel.lua 60 40
local pixels, width, height = ...
local Quenvaro = require "Quenvaro"

Quenvaro.paint(pixels, {
  width = width, height = height,
  shape = "conic",
  cx = tonumber(arg[1]),  -- nil: the middle
  cy = tonumber(arg[2]),
})
