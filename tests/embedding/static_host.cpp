// A host linked statically with the Lua core and not exporting it: the
// module finds no Lua API to bind to, and require must fail with a Lua error
// naming an undefined symbol instead of crashing or bringing up a second Lua
// core.  Judged by the exit status.
// Usage: static_host MODULE_DIR
#include <cstdio>
#include <cstring>
#include <string>

#include <lua.hpp>

namespace {

// Requires the module under pcall, twice (a failed load leaves nothing
// behind that a second try trips over), and checks the state still works.
const char* const kScript = R"lua(
  local dir = ...
  package.cpath = dir .. "/?.so"
  for attempt = 1, 2 do
    local ok, err = pcall(require, "Quenvaro")
    assert(not ok, "require succeeded in a host without the Lua API")
    assert(type(err) == "string", "error is a " .. type(err))
    assert(err:find("undefined symbol", 1, true), "unexpected error: " .. err)
    assert(package.loaded.Quenvaro == nil and Quenvaro == nil, "module half loaded")
    print("attempt " .. attempt .. ": " .. err)
  end
  assert(("%d"):format(6 * 7) == "42")
)lua";

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODULE_DIR\n", argv[0]);
        return 2;
    }
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, kScript) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        return 1;
    }
    lua_pushstring(L, argv[1]);
    if (lua_pcall(L, 1, 0, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        lua_close(L);
        return 1;
    }
    lua_close(L);
    return 0;
}
