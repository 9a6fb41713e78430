-- Reversal (default 1): 0 runs red, yellow, green, cyan, blue, magenta from left to
-- right; any other number runs the cycle the other way round.
--   quenvaro-host --size 320x180 --out reverse.png reverse.lua 1
local pixels, width, height = ...
local Quenvaro = require "Quenvaro"

local reverse = tonumber(arg[1]) or 1
Quenvaro.QuenvaroLine(pixels, width, height,
                      100,      -- softness
                      1,        -- scale
                      0,        -- angle: left to right
                      reverse,  -- 0 normal, other reversed
                      0,        -- linear
                      0,        -- no hue offset
                      1,        -- repeat
                      0)        -- no cyan shift
