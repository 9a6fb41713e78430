-- The hue offset, in percent of one cycle (default 25): every colour
-- moves by that much, so 50 puts cyan where red was.
--   quenvaro-host --size 320x180 --out offset.png offset.lua 50
local pixels, width, height = ...
local Quenvaro = require "Quenvaro"

local percent = tonumber(arg[1]) or 25
Quenvaro.QuenvaroLine(pixels, width, height,
                      100,      -- softness
                      1,        -- scale
                      0,        -- angle: left to right
                      0,        -- not reversed
                      0,        -- linear
                      percent,  -- hue offset, percent
                      1,        -- repeat
                      0)        -- no cyan shift
