-- Prints, one per line, what the host handed the script.
local pixels, width, height, order = ...
print(select("#", ...), type(pixels), width, height, order)
print(arg[0], #arg, table.concat(arg, "|"), arg[-1])
print(package.cpath)
