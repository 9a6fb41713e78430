-- Lays the gradient over a picture: at an opacity below 100 each colour
-- byte moves only that share of the way from the picture's to the
-- gradient's, so both show; alpha stays as it was.  The argument is the
-- opacity in percent (a whole number, 0 to 100; 50 if none).
--   quenvaro-host --in photo.png --out over.png over.lua 50
local pixels, width, height = ...
local Quenvaro = require "Quenvaro"

Quenvaro.paint(pixels, {
  width = width, height = height,
  angle = math.rad(30),
  opacity = tonumber(arg[1]) or 50,
})
