-- Softness of the transitions, in percent (default 100): 100 ramps
-- straight from one primary to the next, 0 eases in and out of each
-- (smoothstep), so the primaries hold longer and the mixtures pass faster.
--   quenvaro-host --size 320x180 --out softness.png softness.lua 0
local pixels, width, height = ...
local Quenvaro = require "Quenvaro"

local softness = tonumber(arg[1]) or 100
Quenvaro.QuenvaroLine(pixels, width, height,
                      softness,  -- percent
                      1,         -- scale
                      0,         -- angle: left to right
                      0,         -- not reversed
                      0,         -- linear
                      0,         -- no hue offset
                      1,         -- repeat
                      0)         -- no cyan shift
