rockspec_format = "3.0"
package = "quenvaro"
-- The version is CMakeLists.txt's project(VERSION); tests/release checks
-- that this file, its name and its tag agree with it.
version = "0.1.0-1"
source = {
  url = "git+https://github.com/quenvaro/quenvaro.git",
  tag = "v0.1.0",
}
description = {
  summary = "Hue-cycle gradients painted into a host's pixel buffer",
  detailed = [[
    A native Lua 5.1 / LuaJIT module that repaints a 32-bit pixel buffer in
    place with a linear or radial hue-cycle gradient on every core, keeping
    each pixel's alpha, the same bits on every platform.  Quenvaro.paint
    takes named options (byte orders, row strides, a rectangle) and checks
    each one; QuenvaroLine takes eleven positional numbers and paints a
    packed 0xAARRGGBB image.
  ]],
  homepage = "https://github.com/quenvaro/quenvaro",
  issues_url = "https://github.com/quenvaro/quenvaro/issues",
  license = "MIT",
  labels = { "graphics", "image" },
}
dependencies = {
  "lua >= 5.1, < 5.2",
}
build = {
  -- cmake, not builtin: the module has its own link rules and kernel builds.
  type = "cmake",
  variables = {
    CMAKE_BUILD_TYPE = "Release",
    CMAKE_INSTALL_PREFIX = "$(PREFIX)",
    LUA_INCLUDE_DIR = "$(LUA_INCDIR)",
    QUENVARO_INSTALL_CMOD = "$(LIBDIR)",
    QUENVARO_INSTALL_LMOD = "$(LUADIR)",
    QUENVARO_INSTALL_CAPI = "OFF",
    QUENVARO_MODULE_ONLY = "ON",
  },
}
