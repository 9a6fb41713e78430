-- A conic gradient, a colour wheel: the hue turns once about the centre,
-- red on the ray of the angle (0: to the right), then clockwise on screen
-- through yellow and green to cyan opposite.  The turn is taken in the
-- image's own proportions, so a wide picture's wheel is an ellipse's.  The
-- centre is the image's middle unless a column and a row are given, in
-- pixels from the top left (anywhere, outside the image too).
--   quenvaro-host --size 320x180 --out wheel.png conic.lua 80 60
local pixels, width, height = ...
local Quenvaro = require "Quenvaro"

Quenvaro.paint(pixels, {
  width = width, height = height,  -- the whole picture, rows packed
  order = "bgra",                  -- quenvaro-host's words are 0xAARRGGBB
  shape = "conic",
  cx = tonumber(arg[1]),           -- nil: the middle
  cy = tonumber(arg[2]),
})
