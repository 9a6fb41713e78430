// Where require looks for C modules in the host's Lua state: Quenvaro found
// beside the host or where it is installed, without set-up, whatever those
// folders are called.
#ifndef QUENVARO_HOST_MODULE_PATH_H
#define QUENVARO_HOST_MODULE_PATH_H

#include <string>
#include <vector>

struct lua_State;

namespace quenvaro_host {

// The host's module folders: lib/lua/5.1 of the prefix whose bin/
// module_dir is (module_dir/../lib/lua/5.1), then module_dir, then
// install_dir; an empty one left out.
std::vector<std::string> module_folders(const std::string& module_dir, const std::string& install_dir);

// Sets package.cpath: LUA_CPATH when set, as luaL_openlibs has read it
// (";;" standing for the default path), then folders.  Without LUA_CPATH
// the default path is left out.  From the first of the folders that
// package.cpath cannot name on (a ';' or '?' in its name), they are
// searched by a loader of the host's own instead, next in package.loaders
// after the loader that reads package.cpath: the order stays the same.
// Raises Lua errors: call it in a protected call, after luaL_openlibs.
void set_module_path(lua_State* L, const std::vector<std::string>& folders);

}  // namespace quenvaro_host

#endif
