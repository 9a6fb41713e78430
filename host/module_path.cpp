// package.cpath and a loader of the host's own for the folders it cannot
// name (module_path.h).
#include "module_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "platform.h"

namespace quenvaro_host {

namespace {

// Whether package.cpath can name files in folder: ';' would end its
// entry there and each '?' would become the module's name.
bool cpath_can_name(const std::string& folder)
{
    return folder.find_first_of(";?") == std::string::npos;
}

// A package.loaders entry that looks for a module's file in folders that
// package.cpath cannot name, as Lua's own C loader does for cpath's
// entries: for "a.b", FOLDER/a/b.so with its luaopen_a_b (after a '-', the
// part before it left out of the function's name).  Upvalues: the folders
// (a sequence) and package.loadlib.
int search_folders(lua_State* L)
{
    enum { kName = 1, kFile, kMissed, kFolder, kPath };
    const char* name = luaL_checkstring(L, kName);
    const char* file = luaL_gsub(L, name, ".", kFolderSeparator);
    lua_pushliteral(L, "");  // "\n\tno file '...'" for each folder so far
    for (int i = 1;; ++i) {
        lua_settop(L, kMissed);
        lua_rawgeti(L, lua_upvalueindex(1), i);
        if (lua_isnil(L, kFolder)) {
            lua_settop(L, kMissed);
            return 1;
        }
        const char* path = lua_pushfstring(L, "%s%s%s%s", lua_tostring(L, kFolder), kFolderSeparator, file,
                                           kModuleSuffix);
        std::FILE* f = std::fopen(path, "r");
        if (f == nullptr) {
            lua_pushfstring(L, "%s\n\tno file '%s'", lua_tostring(L, kMissed), path);
            lua_replace(L, kMissed);
            continue;
        }
        std::fclose(f);
        const char* dash = std::strchr(name, '-');
        lua_pushvalue(L, lua_upvalueindex(2));  // package.loadlib
        lua_pushvalue(L, kPath);
        luaL_gsub(L, dash != nullptr ? dash + 1 : name, ".", "_");
        lua_pushfstring(L, "luaopen_%s", lua_tostring(L, -1));
        lua_remove(L, -2);  // the name with '_'
        lua_call(L, 2, 2);  // the loader, or nil and the message
        if (lua_isnil(L, -2))
            return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, path,
                              lua_tostring(L, -1));
        lua_pop(L, 1);
        return 1;
    }
}

}  // namespace

std::vector<std::string> module_folders(const std::string& module_dir, const std::string& install_dir)
{
#if defined(_WIN32)
    const char* const beside_in_prefix = "\\..\\lib\\lua\\5.1";
#else
    const char* const beside_in_prefix = "/../lib/lua/5.1";
#endif
    // The host's folder is bin/ of a prefix (an install, an unpacked
    // download) whose module lies in lib/lua/5.1.  That folder comes
    // before the host's own: there bin/ may hold the C library, which on
    // Windows, whose names ignore case, has the module's name.
    const std::string in_prefix = module_dir.empty() ? "" : module_dir + beside_in_prefix;
    std::vector<std::string> folders;
    for (const std::string* folder : {&in_prefix, &module_dir, &install_dir})
        if (!folder->empty())
            folders.push_back(*folder);
    return folders;
}

void set_module_path(lua_State* L, const std::vector<std::string>& folders)
{
    lua_getglobal(L, "package");
    const int package = lua_gettop(L);
    int parts = 0;
    if (std::getenv("LUA_CPATH") != nullptr) {
        lua_getfield(L, package, "cpath");
        std::size_t length = 0;
        const char* cpath = lua_tolstring(L, -1, &length);
        while (length > 0 && cpath[length - 1] == ';')
            --length;
        if (length > 0) {
            lua_pushlstring(L, cpath, length);
            parts = 1;
        }
        lua_remove(L, package + 1);  // the full cpath
    }
    std::size_t named = 0;
    for (; named < folders.size() && cpath_can_name(folders[named]); ++named) {
        if (parts > 0) {
            lua_pushliteral(L, ";");
            ++parts;
        }
        lua_pushfstring(L, "%s%s?%s", folders[named].c_str(), kFolderSeparator, kModuleSuffix);
        ++parts;
    }
    if (parts == 0)
        lua_pushliteral(L, "");
    else
        lua_concat(L, parts);
    lua_setfield(L, package, "cpath");
    if (named < folders.size()) {
        // table.insert(package.loaders, 4, search_folders): after the
        // preload, Lua and C loaders, before the one for a.b's a.
        lua_getfield(L, package, "loaders");
        const int loaders = lua_gettop(L);
        lua_createtable(L, static_cast<int>(folders.size() - named), 0);
        for (std::size_t i = named; i < folders.size(); ++i) {
            lua_pushstring(L, folders[i].c_str());
            lua_rawseti(L, -2, static_cast<int>(i - named + 1));
        }
        lua_getfield(L, package, "loadlib");
        lua_pushcclosure(L, search_folders, 2);
        for (int i = static_cast<int>(lua_objlen(L, loaders)); i >= 4; --i) {
            lua_rawgeti(L, loaders, i);
            lua_rawseti(L, loaders, i + 1);
        }
        lua_rawseti(L, loaders, 4);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

}  // namespace quenvaro_host
