// The Lua side of the host: a state with the standard libraries, a module
// path that finds Quenvaro without set-up, the arg table, and one protected
// call of the script with the pixel buffer.
//
// Everything that can raise a Lua error runs inside lua_cpcall, in
// functions that hold no object with a destructor: under PUC Lua an error
// longjmps past C++ frames.
#include "script.h"

#include <cstdlib>

#include <lua.hpp>

namespace quenvaro_host {

namespace {

// Turns an error value into a message with a stack traceback; a value that
// is not a string says what it is instead.  The message handler of the
// script's call, as in the lua interpreter.
int traceback(lua_State* L)
{
    if (!lua_isstring(L, 1)) {
        if (!luaL_callmeta(L, 1, "__tostring") || !lua_isstring(L, -1))
            lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
        lua_replace(L, 1);
        lua_settop(L, 1);
    }
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 1;
    }
    lua_getfield(L, -1, "traceback");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return 1;
    }
    lua_pushvalue(L, 1);    // the message
    lua_pushinteger(L, 2);  // skip traceback itself
    lua_call(L, 2, 1);
    return 1;
}

// arg: the script's name at 0, its arguments from 1, and the host and its
// options at negative indices, as the lua interpreter lays it out.
void set_arg_table(lua_State* L, const ScriptRun& run)
{
    lua_createtable(L, run.argc - run.script_index - 1, run.script_index + 1);
    for (int i = 0; i < run.argc; ++i) {
        lua_pushstring(L, run.argv[i]);
        lua_rawseti(L, -2, i - run.script_index);
    }
    lua_setglobal(L, "arg");
}

// package.cpath: LUA_CPATH when set, as luaL_openlibs has read it (";;"
// standing for the default path), then the host's own folders.  Without
// LUA_CPATH the default path is left out.
void set_cpath(lua_State* L, const ScriptRun& run)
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
            lua_pushliteral(L, ";");
            parts = 2;
        }
        lua_remove(L, package + 1);  // the full cpath
    }
    lua_pushstring(L, run.module_dirs);
    lua_concat(L, parts + 1);
    lua_setfield(L, package, "cpath");
    lua_pop(L, 1);
}

// Body of the protected call: set up, load, run.  Leaves the error message
// on the stack when the script fails.
int protected_main(lua_State* L)
{
    const ScriptRun& run = *static_cast<const ScriptRun*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    luaL_openlibs(L);
    set_cpath(L, run);
    set_arg_table(L, run);

    lua_pushcfunction(L, traceback);
    const int handler = lua_gettop(L);
    if (luaL_loadfile(L, run.argv[run.script_index]) != 0)
        return lua_error(L);  // "cannot open ..." or the syntax error
    // local pixels, width, height = ...
    lua_pushlightuserdata(L, run.image->words.data());
    lua_pushnumber(L, run.image->width);
    lua_pushnumber(L, run.image->height);
    if (lua_pcall(L, 3, 0, handler) != 0)
        return lua_error(L);  // the message, traceback included
    return 0;
}

}  // namespace

std::string module_dirs_path(const std::string& module_dir, const std::string& install_dir)
{
    std::string path;
    for (const std::string* dir : {&module_dir, &install_dir}) {
        if (dir->empty())
            continue;
        if (!path.empty())
            path += ';';
        path += *dir + "/?.so";
    }
    return path;
}

bool run_script(ScriptRun& run, std::string& error)
{
    lua_State* L = luaL_newstate();
    if (L == nullptr) {
        error = "cannot create a Lua state: not enough memory";
        return false;
    }
    const int status = lua_cpcall(L, protected_main, &run);
    if (status != 0) {
        const char* message = lua_tostring(L, -1);
        error = message != nullptr ? message : "(error object is not a string)";
    }
    lua_close(L);
    return status == 0;
}

}  // namespace quenvaro_host
