-- What a bug report asks for: Quenvaro.info(), and QUENVARO_KERNEL, which
-- makes every call use one row of the kernel table.  The variable is read
-- once per process, so each of its cases is a child lua5.1 with it set
-- (a POSIX shell runs it; the cross builds' stand-in does not run this file).
local Quenvaro = require "Quenvaro"

-- Paints an odd 61x33 image of each shape and returns the build's name and
-- the words.  Run here and in the children.
local paint_chunk = [[
local testbuf = require "testbuf"
local Quenvaro = require "Quenvaro"
local out = {}
for _, shape in ipairs({ 0, 1 }) do
  local b = testbuf.new("light", 61 * 33, 0x80000000)
  Quenvaro.QuenvaroLine(b:arg(), 61, 33, 30, 2.5, 0.7, 0, shape, 10, 1, 0.05)
  for i = 0, 61 * 33 - 1 do out[#out + 1] = string.format("%08X", b:get(i)) end
end
return Quenvaro.info().kernel, table.concat(out, " ")
]]

-- The child's output (standard error included) and exit status.
local function child(kernel, code)
  local command = string.format("QUENVARO_KERNEL='%s' LUA_CPATH='%s' lua5.1 -e '%s' 2>&1; echo \"exit $?\"",
                                kernel, package.cpath, code)
  local pipe = assert(io.popen(command))
  local output = pipe:read("*a")
  pipe:close()
  local text, status = output:match("^(.-)\n?exit (%d+)\n$")
  return text, tonumber(status)
end

local paint_in_child = "io.write(table.concat({ assert(loadstring(" .. string.format("%q", paint_chunk)
                       .. "))() }, \"\\n\"))"

-- The rows that run here, as a refusal lists them.
local function rows_here()
  local text = child("nonsense", "require \"Quenvaro\"")
  local list = assert(text:match("the builds that run here are: ([%w%-, ]+)"), text)
  local rows = {}
  for name in list:gmatch("[^, ]+") do rows[#rows + 1] = name end
  return rows
end

describe("Quenvaro.info", function()
  it("tells the version, the build every call uses and the threads a call may use", function()
    local info = Quenvaro.info()
    assert.are.equal("Quenvaro " .. info.version, Quenvaro._VERSION)
    -- Unset, the first row that runs here.
    assert.are.equal(rows_here()[1], info.kernel)
    assert.is_true(info.threads >= 1 and info.threads == math.floor(info.threads))
    assert.are_not.equal(info, Quenvaro.info())  -- a table of the caller's own
  end)
end)

describe("QUENVARO_KERNEL", function()
  local default_kernel, default_words = assert(loadstring(paint_chunk))()

  it("makes every call use the row it names, which paints the same words", function()
    local rows = rows_here()
    assert.is_true(#rows >= 1 and rows[#rows] == "baseline", table.concat(rows, ", "))
    for _, row in ipairs(rows) do
      local text, status = child(row, paint_in_child)
      assert.are.equal(0, status, text)
      assert.are.equal(row .. "\n" .. default_words, text, row)
    end
  end)

  it("empty is unset", function()
    local text, status = child("", paint_in_child)
    assert.are.equal(0, status, text)
    assert.are.equal(default_kernel .. "\n" .. default_words, text)
  end)

  -- value, the start of the message that refuses it
  local refused = {
    { "nonsense", "QUENVARO_KERNEL=nonsense names no kernel build" },
    { "Baseline", "QUENVARO_KERNEL=Baseline names no kernel build" },
    { "avx2-auto", "QUENVARO_KERNEL=avx2-auto names no kernel build" },
  }
  for _, case in ipairs(refused) do
    it("refuses " .. case[1] .. " at require, naming the rows that run here", function()
      local text, status = child(case[1], "require \"Quenvaro\"; print(\"loaded\")")
      assert.are_not.equal(0, status)
      assert.is_nil(text:find("loaded", 1, true), text)
      local expected = "Quenvaro: " .. case[2] .. "; the builds that run here are: "
                       .. table.concat(rows_here(), ", ")
      assert.is_truthy(text:find(expected, 1, true), text)
    end)
  end
end)
