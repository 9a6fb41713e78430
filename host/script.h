// Running one script on one image in a fresh Lua 5.1 state.
#ifndef QUENVARO_HOST_SCRIPT_H
#define QUENVARO_HOST_SCRIPT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image_io.h"
#include "options.h"

struct lua_State;

namespace quenvaro_host {

struct ScriptRun {
    char** argv;              // the host's command line
    int argc;
    int script_index;         // argv[script_index] is the script; argc: none
    // The name of the buffer's byte order, one of Quenvaro.paint's.
    const char* order;
    // With --paint: the options to paint with instead of a script.
    const std::vector<Options::PaintOption>* paint;
    // Where require looks for C modules after LUA_CPATH, in this order
    // (module_path.h).
    const std::vector<std::string>* module_folders;
};

// A Lua state that owns the image's words, so that the script gets a
// buffer the module can measure, and runs the script on them.
class ScriptState {
public:
    ScriptState();
    ~ScriptState();
    ScriptState(const ScriptState&) = delete;
    ScriptState& operator=(const ScriptState&) = delete;

    // False when the state could not be made (not enough memory).
    bool ok() const { return L_ != nullptr; }

    // The pixel buffer: a full userdata without a metatable of width x
    // height words, whose memory the state keeps until it closes, whatever
    // the script does with its references.  Null when there is not enough
    // memory.  At most one.
    std::uint32_t* new_buffer(std::uint32_t width, std::uint32_t height);

    // Loads and runs the script with the buffer, or with --paint paints it
    // with Quenvaro.paint; false with the message (and a traceback for a
    // script's runtime error) in error when it fails to load or raises an
    // error.  A script that calls os.exit fails too: exited()
    // says so and exit_argument() gives what it passed, as written.
    bool run(const ScriptRun& run, std::string& error);

    bool exited() const { return exited_; }
    const std::string& exit_argument() const { return exit_argument_; }

private:
    static void* allocate(void* self, void* block, std::size_t old_size, std::size_t new_size);
    static int protected_new_buffer(lua_State* L);
    static int protected_main(lua_State* L);
    static void paint_with_options(lua_State* L, const ScriptState& self);
    static int script_exit(lua_State* L);

    lua_State* L_ = nullptr;
    const ScriptRun* run_ = nullptr;
    std::uint64_t buffer_bytes_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
    void* buffer_ = nullptr;
    // The block holding buffer_ once Lua has freed it; freed on closing.
    void* released_buffer_block_ = nullptr;
    bool exited_ = false;
    std::string exit_argument_;
};

}  // namespace quenvaro_host

#endif
