// The Lua side of the host: a state with the standard libraries, the module
// path of module_path.h, the arg table, os.exit that ends the script rather
// than the process, and one protected call of the script with the pixel
// buffer: a full userdata, so that the module measures it.
//
// Everything that can raise a Lua error runs inside lua_cpcall, in
// functions that hold no object with a destructor: under PUC Lua an error
// longjmps past C++ frames.
//
// The buffer outlives anything the script does to it: a script reaches
// every reference Lua holds (debug.getregistry, debug.setlocal on the
// host's own frames), so the state's allocator, not a reference, keeps the
// buffer's memory until the state closes.
#include "script.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <lua.hpp>

#include "module_path.h"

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
    const int after = run.argc - run.script_index - 1;  // -1: no script
    lua_createtable(L, after > 0 ? after : 0, run.script_index + 1);
    for (int i = 0; i < run.argc; ++i) {
        lua_pushstring(L, run.argv[i]);
        lua_rawseti(L, -2, i - run.script_index);
    }
    lua_setglobal(L, "arg");
}

// What luaL_newstate's state does on an error outside any protected call:
// says so before Lua ends the process.
int panic(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n",
                 message != nullptr ? message : "no message");
    return 0;
}

}  // namespace

// The state's allocator: the C library's, except that the block holding
// the buffer is kept when Lua frees it (once the script has dropped every
// reference and the collector has run), and freed when the state closes.
void* ScriptState::allocate(void* self_pointer, void* block, std::size_t old_size, std::size_t new_size)
{
    auto* self = static_cast<ScriptState*>(self_pointer);
    if (new_size != 0)
        return std::realloc(block, new_size);
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const auto buffer = reinterpret_cast<std::uintptr_t>(self->buffer_);
    if (block != nullptr && self->buffer_ != nullptr && buffer >= start && buffer - start < old_size)
        self->released_buffer_block_ = block;
    else
        std::free(block);
    return nullptr;
}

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
    set_module_path(L, *run.module_folders);
    set_arg_table(L, run);
    lua_getglobal(L, "os");
    lua_pushlightuserdata(L, self);
    lua_pushcclosure(L, script_exit, 1);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);

    if (run.paint != nullptr) {
        paint_with_options(L, *self);
        return 0;
    }

    lua_pushcfunction(L, traceback);
    const int handler = lua_gettop(L);
    if (luaL_loadfile(L, run.argv[run.script_index]) != 0)
        return lua_error(L);  // "cannot open ..." or the syntax error
    // local pixels, width, height, order = ...
    lua_getfield(L, LUA_REGISTRYINDEX, kBufferKey);
    lua_pushnumber(L, self->width_);
    lua_pushnumber(L, self->height_);
    lua_pushstring(L, run.order);
    if (lua_pcall(L, 4, 0, handler) != 0)
        return lua_error(L);  // the message, traceback included
    return 0;
}

// require("Quenvaro").paint(pixels, options): the image's width, height
// and order, then each NAME=VALUE of --paint, its value true or false, a
// number as Lua reads one, or else the text (always the text when it was
// quoted).  Errors are Lua's, raised to the protected call: a module not
// found, or Quenvaro.paint's refusal in its own words.
void ScriptState::paint_with_options(lua_State* L, const ScriptState& self)
{
    lua_getglobal(L, "require");
    lua_pushliteral(L, "Quenvaro");
    lua_call(L, 1, 1);
    lua_getfield(L, -1, "paint");
    lua_getfield(L, LUA_REGISTRYINDEX, kBufferKey);
    lua_createtable(L, 0, static_cast<int>(self.run_->paint->size()) + 3);
    lua_pushnumber(L, self.width_);
    lua_setfield(L, -2, "width");
    lua_pushnumber(L, self.height_);
    lua_setfield(L, -2, "height");
    lua_pushstring(L, self.run_->order);
    lua_setfield(L, -2, "order");
    for (const Options::PaintOption& option : *self.run_->paint) {
        const std::string& v = option.value;
        lua_pushlstring(L, v.data(), v.size());
        if (!option.quoted && (v == "true" || v == "false")) {
            lua_pop(L, 1);
            lua_pushboolean(L, v == "true");
        } else if (!option.quoted && lua_isnumber(L, -1)) {
            const lua_Number number = lua_tonumber(L, -1);
            lua_pop(L, 1);
            lua_pushnumber(L, number);
        }
        lua_setfield(L, -2, option.name.c_str());
    }
    lua_call(L, 2, 0);
}

// The state is made once every member the allocator reads is set.
ScriptState::ScriptState()
{
    L_ = lua_newstate(allocate, this);
    if (L_ != nullptr)
        lua_atpanic(L_, panic);
}

ScriptState::~ScriptState()
{
    if (L_ != nullptr)
        lua_close(L_);
    std::free(released_buffer_block_);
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
