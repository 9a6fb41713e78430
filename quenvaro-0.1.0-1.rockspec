rockspec_format = "3.0"
package = "quenvaro"
version = "0.1.0-1"
source = {
  url = "git+file:///quenvaro",
  tag = "v0.1.0",
}
description = {
  summary = "Hue-cycle gradients painted into a host's pixel buffer",
  detailed = [[
    A native Lua 5.1 / LuaJIT module with one function, QuenvaroLine, that
    repaints a 32-bit pixel buffer in place with a linear or radial hue-cycle
    gradient on every core, keeping each pixel's alpha.
  ]],
}
dependencies = {
  "lua >= 5.1, < 5.2",
}
build = {
  -- cmake, not builtin: the module needs OpenMP and its own link flags.
  type = "cmake",
  variables = {
    CMAKE_BUILD_TYPE = "Release",
    CMAKE_INSTALL_PREFIX = "$(PREFIX)",
    LUA_INCLUDE_DIR = "$(LUA_INCDIR)",
    QUENVARO_INSTALL_CMOD = "$(LIBDIR)",
    QUENVARO_BUILD_TESTS = "OFF",
    QUENVARO_BUILD_HOST = "OFF",
    QUENVARO_BUILD_BENCH = "OFF",
  },
}
