// What a Lua C module of this project does differently on each platform:
// how its loader is exported, and how it stays loaded once opened.  The
// link rules that go with these are in cmake/Platform.cmake.
#ifndef QUENVARO_BINDING_PLATFORM_H
#define QUENVARO_BINDING_PLATFORM_H

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <dlfcn.h>
#endif

// Marks a module's loader, the only symbol it exports; everything else is
// hidden (visibility on ELF and Mach-O, the export table on Windows).
#if defined(_WIN32)
#define QUENVARO_EXPORT extern "C" __declspec(dllexport)
#else
#define QUENVARO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace quenvaro {

// Keeps the module that holds `address` (any object of it) mapped until the
// process ends, also after the interpreter that opened it lets it go
// (lua_close unloads its C modules): parked workers run its code.  Called
// by the loader; each call after the first changes nothing.
//   ELF: nothing to do, the module is linked with -z nodelete.
//   Windows: GetModuleHandleEx with GET_MODULE_HANDLE_EX_FLAG_PIN, which
//     makes every later FreeLibrary of the DLL a no-op.
//   macOS: dlopen of its own path with RTLD_NODELETE.
inline void stay_loaded(const void* address)
{
#if defined(_WIN32)
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       static_cast<LPCWSTR>(address), &self);
#elif defined(__APPLE__)
    Dl_info info;
    if (dladdr(address, &info) != 0 && info.dli_fname != nullptr)
        dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#else
    (void)address;
#endif
}

}  // namespace quenvaro

#endif
