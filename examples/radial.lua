-- A radial gradient: ellipses about the centre, red in the middle, one
-- cycle out to the inscribed ellipse for scale 1.  The scale (default 1)
-- sets how many cycles fit in; the angle is not used by this shape.
--   quenvaro-host --size 320x180 --out radial.png radial.lua 2
local pixels, width, height = ...
local Quenvaro = require "Quenvaro"

local scale = tonumber(arg[1]) or 1
Quenvaro.QuenvaroLine(pixels, width, height,
                      100,    -- softness
                      scale,  -- cycles about the centre
                      0,      -- angle: ignored by the radial shape
                      0,      -- not reversed
                      1,      -- radial
                      0,      -- no hue offset
                      1,      -- repeat
                      0)      -- no cyan shift
