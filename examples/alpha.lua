-- Paints over an image that has its own alpha: red, green and blue are
-- replaced, every pixel's alpha stays as it was, so the gradient shows
-- through the image's shape.  Run it on examples/photo.png (a lake under
-- mountains whose sky is thin and whose corners fade out).
--   quenvaro-host --in photo.png --out painted.png alpha.lua
local pixels, width, height = ...
local Quenvaro = require "Quenvaro"

Quenvaro.QuenvaroLine(pixels, width, height,
                      60,            -- softness: between eased and straight
                      1.5,           -- scale
                      math.rad(30),  -- angle
                      0,             -- not reversed
                      0,             -- linear
                      0,             -- no hue offset
                      1,             -- repeat
                      0)             -- no cyan shift
