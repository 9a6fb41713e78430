// The Lua side of the host: a state with the standard libraries, a module
// path that finds Quenvaro without set-up (whatever its folder is called), the arg table, os.exit that ends
// the script rather than the process, and one protected call of the script
// with the pixel buffer: a full userdata, so that the module measures it.
//
// Everything that can raise a Lua error runs inside lua_cpcall, in
// functions that hold no object with a destructor: under PUC Lua an error
// longjmps past C++ frames.
#include "script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "platform.h"

namespace quenvaro_host {

namespace {

// Registry key of the pixel buffer.
const char* const kBufferKey = "quenvaro-host.pixels";

// The error value os.exit raises: its address, as a light userdata, which
// no script can make.
const char kExitSentinel = 0;

bool is_exit_sentinel(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TLIGHTUSERDATA
           && lua_touserdata(L, index) == static_cast<const void*>(&kExitSentinel);
}

// Turns an error value into a message with a stack traceback; a value that
// is not a string says what it is instead.  The message handler of the
// script's call, as in the lua interpreter.
int traceback(lua_State* L)
{
    if (is_exit_sentinel(L, 1))
        return 1;  // os.exit: no message, no traceback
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

// package.cpath: LUA_CPATH when set, as luaL_openlibs has read it (";;"
// standing for the default path), then the host's folders.  Without
// LUA_CPATH the default path is left out.  From the first of the host's
// folders that package.cpath cannot name on, they are searched by
// search_folders instead, next in package.loaders after the loader that
// reads package.cpath: the order stays the same.
void set_module_path(lua_State* L, const ScriptRun& run)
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
    const std::vector<std::string>& folders = *run.module_folders;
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

}  // namespace

// os.exit(code): ends the script, not the host, which must still report
// and clean up.  Records what was passed and raises the sentinel.
int ScriptState::script_exit(lua_State* L)
{
    auto* self = static_cast<ScriptState*>(lua_touserdata(L, lua_upvalueindex(1)));
    self->exited_ = true;
    if (lua_type(L, 1) == LUA_TBOOLEAN)
        self->exit_argument_ = lua_toboolean(L, 1) ? "true" : "false";
    else if (lua_isnoneornil(L, 1))
        self->exit_argument_.clear();
    else
        self->exit_argument_ = lua_tostring(L, 1) != nullptr ? lua_tostring(L, 1) : luaL_typename(L, 1);
    lua_pushlightuserdata(L, const_cast<char*>(&kExitSentinel));
    return lua_error(L);
}

// Makes the buffer and keeps it in the registry; a memory error is
// returned by lua_cpcall.
int ScriptState::protected_new_buffer(lua_State* L)
{
    auto* self = static_cast<ScriptState*>(lua_touserdata(L, 1));
    self->buffer_ = lua_newuserdata(L, static_cast<std::size_t>(self->buffer_bytes_));
    lua_setfield(L, LUA_REGISTRYINDEX, kBufferKey);
    return 0;
}

// Body of the protected call: set up, load, run.  Leaves the error message
// on the stack when the script fails.
int ScriptState::protected_main(lua_State* L)
{
    auto* self = static_cast<ScriptState*>(lua_touserdata(L, 1));
    const ScriptRun& run = *self->run_;
    lua_settop(L, 0);
    luaL_openlibs(L);
    set_module_path(L, run);
    set_arg_table(L, run);
    lua_getglobal(L, "os");
    lua_pushlightuserdata(L, self);
    lua_pushcclosure(L, script_exit, 1);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);

    lua_pushcfunction(L, traceback);
    const int handler = lua_gettop(L);
    if (luaL_loadfile(L, run.argv[run.script_index]) != 0)
        return lua_error(L);  // "cannot open ..." or the syntax error
    // local pixels, width, height = ...
    lua_getfield(L, LUA_REGISTRYINDEX, kBufferKey);
    lua_pushnumber(L, self->width_);
    lua_pushnumber(L, self->height_);
    if (lua_pcall(L, 3, 0, handler) != 0)
        return lua_error(L);  // the message, traceback included
    return 0;
}

std::vector<std::string> module_folders(const std::string& module_dir, const std::string& install_dir)
{
    std::vector<std::string> folders;
    for (const std::string* folder : {&module_dir, &install_dir})
        if (!folder->empty())
            folders.push_back(*folder);
    return folders;
}

ScriptState::ScriptState() : L_(luaL_newstate()) {}

ScriptState::~ScriptState()
{
    if (L_ != nullptr)
        lua_close(L_);
}

std::uint32_t* ScriptState::new_buffer(std::uint32_t width, std::uint32_t height)
{
    buffer_bytes_ = std::uint64_t{width} * height * 4;
    width_ = width;
    height_ = height;
    buffer_ = nullptr;
    if (lua_cpcall(L_, protected_new_buffer, this) != 0) {
        lua_pop(L_, 1);  // the memory error
        return nullptr;
    }
    return static_cast<std::uint32_t*>(buffer_);
}

bool ScriptState::run(const ScriptRun& run, std::string& error)
{
    run_ = &run;
    const int status = lua_cpcall(L_, protected_main, this);
    if (status != 0) {
        const char* message = lua_tostring(L_, -1);
        error = message != nullptr ? message : "(error object is not a string)";
        lua_pop(L_, 1);
    }
    // A script that caught the exit's error and went on has still asked
    // to end.
    return status == 0 && !exited_;
}

}  // namespace quenvaro_host
