-- Fails unless the declarations between the "ffi" marks of quenvaro.h and
-- of Quenvaro/ffi.lua are the same text, and ffi.cdef takes the header's.
--   luajit ffi_declarations.lua quenvaro.h ffi.lua
local function block(path)
  local f = assert(io.open(path, "rb"))
  local text = f:read("*a")
  f:close()
  local found = text:match("/%* ffi: begin %*/.-/%* ffi: end %*/")
  assert(found, path .. " has no ffi: begin ... ffi: end block")
  return found
end

local header, lua = block(arg[1]), block(arg[2])
if header ~= lua then
  local line = 1
  for i = 1, math.min(#header, #lua) do
    if header:sub(i, i) ~= lua:sub(i, i) then break end
    if header:sub(i, i) == "\n" then line = line + 1 end
  end
  error(string.format("%s and %s declare different things from line %d of the block on",
                      arg[1], arg[2], line))
end
local ffi = require "ffi"
ffi.cdef(header)
assert(ffi.sizeof("quenvaro_image") > 0 and ffi.sizeof("quenvaro_error") > 0)
print("the same declarations, read by ffi.cdef")
