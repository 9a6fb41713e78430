// A host that uses the C interface's shared library and the Lua module in
// one process: both faces must paint with one set of workers, whichever
// starts them, so that the process never holds more of them than the CPUs
// it may use allow.  Each order of starting is a run of its own:
//   library-first   the library, linked in, paints, then the module
//   module-first    the module paints, then the library
//   library-later   the module paints, then the library is opened (out of
//                   the global scope) and paints
//   together        both at once, from two threads
//   two-modules     the module, then a copy of it from another folder (as a
//                   host loads a changed module), each in a state of its own
// Every frame is large enough to want every worker.  Judged by the exit
// status.
// Usage: pools_host MODULE_DIR LIBRARY ORDER [SECOND_MODULE_DIR]
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <lua.hpp>

#include "require_module.h"

#if defined(_WIN32)
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#endif

#include "quenvaro.h"

namespace {

constexpr int kWidth = 2048;  // 2048 x 1024: more threads' worth than any machine has
constexpr int kHeight = 1024;

// The threads of this process.
int thread_count()
{
    int n = 0;
#if defined(_WIN32)
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++n;
    CloseHandle(snapshot);
#else
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ++n;
        closedir(tasks);
    }
#endif
    return n;
}

using Paint = int (*)(const quenvaro_image*, const quenvaro_gradient*, quenvaro_error*);
using ImageInit = void (*)(quenvaro_image*);

// quenvaro_paint and quenvaro_image_init of the library, linked in or
// opened later from `path`.
struct Library {
    Paint paint = nullptr;
    ImageInit image_init = nullptr;
};

Library linked_library()
{
    return Library{quenvaro_paint, quenvaro_image_init};
}

Library opened_library(const std::string& path)
{
    Library lib;
#if defined(_WIN32)
    const HMODULE h = LoadLibraryA(path.c_str());
    if (h == nullptr)
        return lib;
    lib.paint = reinterpret_cast<Paint>(reinterpret_cast<void (*)()>(GetProcAddress(h, "quenvaro_paint")));
    lib.image_init =
        reinterpret_cast<ImageInit>(reinterpret_cast<void (*)()>(GetProcAddress(h, "quenvaro_image_init")));
#else
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return lib;
    }
    void* paint = dlsym(h, "quenvaro_paint");
    void* init = dlsym(h, "quenvaro_image_init");
    std::memcpy(&lib.paint, &paint, sizeof paint);
    std::memcpy(&lib.image_init, &init, sizeof init);
#endif
    return lib;
}

bool paint_with_library(const Library& lib, std::vector<std::uint32_t>& frame)
{
    if (lib.paint == nullptr || lib.image_init == nullptr) {
        std::fprintf(stderr, "the library's functions were not found\n");
        return false;
    }
    quenvaro_image image;
    lib.image_init(&image);
    image.pixels = frame.data();
    image.bytes = frame.size() * sizeof frame[0];
    image.width = kWidth;
    image.height = kHeight;
    const int status = lib.paint(&image, nullptr, nullptr);
    if (status != QUENVARO_OK)
        std::fprintf(stderr, "quenvaro_paint: status %d\n", status);
    return status == QUENVARO_OK;
}

// A state with the module required from dir, Quenvaro at slot 1.
lua_State* open_state(const std::string& dir)
{
    lua_State* L = nullptr;
    if (!require_module(L, dir)) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        lua_close(L);
        return nullptr;
    }
    return L;
}

// Quenvaro.paint(pixels, {width, height}): the library's call, through Lua.
bool paint_with_module(lua_State* L, std::vector<std::uint32_t>& frame)
{
    lua_getfield(L, 1, "paint");
    lua_pushlightuserdata(L, frame.data());
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, kWidth);
    lua_setfield(L, -2, "width");
    lua_pushnumber(L, kHeight);
    lua_setfield(L, -2, "height");
    if (lua_pcall(L, 2, 0, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// Quenvaro.info().threads: the threads a call may use, the caller's included.
int thread_limit(lua_State* L)
{
    lua_getfield(L, 1, "info");
    lua_call(L, 0, 1);
    lua_getfield(L, -1, "threads");
    const int n = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 2);
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s MODULE_DIR LIBRARY ORDER [SECOND_MODULE_DIR]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1], order = argv[3];
    const int before = thread_count();
    const std::vector<std::uint32_t> blank(static_cast<std::size_t>(kWidth) * kHeight, 0xFF000000u);
    std::vector<std::uint32_t> by_library = blank, by_module = blank;

    lua_State* L = open_state(dir);
    if (L == nullptr)
        return 1;
    bool ok = true;
    if (order == "library-first") {
        ok = paint_with_library(linked_library(), by_library) && paint_with_module(L, by_module);
    } else if (order == "module-first") {
        ok = paint_with_module(L, by_module) && paint_with_library(linked_library(), by_library);
    } else if (order == "library-later") {
        ok = paint_with_module(L, by_module) && paint_with_library(opened_library(argv[2]), by_library);
    } else if (order == "together") {
        std::atomic<int> waiting{0};
        std::atomic<bool> library_ok{false};
        std::thread other([&] {
            ++waiting;
            while (waiting.load() < 2)
                std::this_thread::yield();
            library_ok = paint_with_library(linked_library(), by_library);
        });
        ++waiting;
        while (waiting.load() < 2)
            std::this_thread::yield();
        ok = paint_with_module(L, by_module);
        other.join();
        ok = ok && library_ok;
    } else if (order == "two-modules" && argc == 5) {
        lua_State* second = open_state(argv[4]);
        ok = second != nullptr && paint_with_module(L, by_library) && paint_with_module(second, by_module);
        if (second != nullptr)
            lua_close(second);
    } else {
        std::fprintf(stderr, "no order %s\n", order.c_str());
        return 2;
    }
    if (!ok)
        return 1;
    if (by_library != by_module || by_library == blank) {
        std::fprintf(stderr, "the two faces painted different words, or none\n");
        return 1;
    }
    const int limit = thread_limit(L);
    const int workers = thread_count() - before;
    lua_close(L);
    if (workers > limit - 1 || (limit > 1 && workers < 1)) {
        std::fprintf(stderr, "%s: %d new threads, where a call may use %d threads, the caller's included\n",
                     order.c_str(), workers, limit);
        return 1;
    }
    std::printf("%s: %d workers for %d threads a call\n", order.c_str(), workers, limit);
    return 0;
}
