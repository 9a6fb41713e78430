-- What happens beyond the ends of the cycle.  With scale 2.5 the cycle
-- would run two and a half times across; "repeat" starts it again and
-- again, "saturate" runs it once in the middle and holds the end colour
-- (red) on either side.
--   quenvaro-host --size 320x180 --out ends.png ends.lua saturate
local pixels, width, height = ...
local Quenvaro = require "Quenvaro"

local ends = ({ ["repeat"] = 1, saturate = 0 })[arg[1] or "repeat"]
assert(ends, "ends.lua: give repeat or saturate")
Quenvaro.QuenvaroLine(pixels, width, height,
                      100,    -- softness
                      2.5,    -- scale: the cycle runs past both edges
                      0,      -- angle: left to right
                      0,      -- not reversed
                      0,      -- linear
                      0,      -- no hue offset
                      ends,   -- 1 repeats, anything else saturates
                      0)      -- no cyan shift
