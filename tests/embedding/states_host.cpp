// A host that opens a lua_State, requires the module, paints a frame large
// enough to wake the workers, and closes the state, 100 times in a row.
// lua_close lets go of the module each time (dlclose, FreeLibrary), while
// its workers stay parked in its code: the module must stay mapped (ELF:
// -z nodelete; Windows: it pins itself) or a later round, or the exit,
// crashes.  Every frame must equal the first.  Before them, a state that
// only requires the module: once closed, the module is still mapped, as
// the README promises of a module once required.  Judged by the exit
// status.
// Usage: states_host MODULE_DIR
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <lua.hpp>

#include "require_module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

constexpr int kRounds = 100;
constexpr int kWidth = 400;   // 400 x 300: several threads' worth of pixels
constexpr int kHeight = 300;

// Whether the module file of `dir` is mapped in this process.
bool module_mapped(const std::string& dir)
{
    const std::string path = dir + "/Quenvaro" QUENVARO_MODULE_SUFFIX;
#if defined(_WIN32)
    return GetModuleHandleA(path.c_str()) != nullptr;
#else
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
#endif
}

// Requires the module in a new state and closes it, painting nothing;
// false, with the reason printed, when require fails.
bool require_in_new_state(const std::string& dir)
{
    lua_State* L = nullptr;
    const bool ok = require_module(L, dir);
    if (!ok)
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    lua_close(L);
    return ok;
}

// Paints one frame in a new state and closes it; false, with the reason
// printed, when require or the call fails.
bool paint_in_new_state(const std::string& dir, std::vector<std::uint32_t>& frame)
{
    lua_State* L = nullptr;
    bool ok = require_module(L, dir);
    if (ok) {
        lua_getfield(L, -1, "QuenvaroLine");
        lua_pushlightuserdata(L, frame.data());
        const double args[] = {kWidth, kHeight, 40, 1.5, 0.6, 0, 0, 5, 1, 0.02};
        for (double a : args)
            lua_pushnumber(L, a);
        ok = lua_pcall(L, 11, 1, 0) == 0;
    }
    if (!ok)
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    lua_close(L);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODULE_DIR\n", argv[0]);
        return 2;
    }
    if (!require_in_new_state(argv[1]))
        return 1;
    if (!module_mapped(argv[1])) {
        std::fprintf(stderr, "the module was unloaded with the state that required it\n");
        return 1;
    }
    const std::vector<std::uint32_t> blank(static_cast<std::size_t>(kWidth) * kHeight, 0xFF000000u);
    std::vector<std::uint32_t> first;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::uint32_t> frame = blank;
        if (!paint_in_new_state(argv[1], frame)) {
            std::fprintf(stderr, "round %d failed\n", round);
            return 1;
        }
        if (round == 0) {
            if (frame == blank) {
                std::fprintf(stderr, "the first frame was not painted\n");
                return 1;
            }
            first = frame;
        } else if (frame != first) {
            std::fprintf(stderr, "round %d painted another frame than round 0\n", round);
            return 1;
        }
    }
    std::printf("%d states opened, painted and closed in a row\n", kRounds);
    return 0;
}
