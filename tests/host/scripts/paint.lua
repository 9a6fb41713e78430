-- Paints the image with the numbers given after the script name as the
-- arguments of QuenvaroLine after the buffer, width and height.
local pixels, width, height = ...
local numbers = {}
for i = 1, #arg do numbers[i] = tonumber(arg[i]) end
require("Quenvaro").QuenvaroLine(pixels, width, height, unpack(numbers, 1, #arg))
