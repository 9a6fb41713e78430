// The worker pool's platform parts on Windows: no signals, no
// cancellation, no fork, and new threads take the process's affinity.
#include "pool/pool_platform.h"

#include <windows.h>
// After windows.h: EnumProcessModules is then kernel32's K32EnumProcessModules
// (Windows 7 on), no psapi.dll.
#define PSAPI_VERSION 2
#include <psapi.h>

#include <algorithm>

namespace quenvaro {
namespace pool_platform {

ProcessCpus process_cpus()
{
    ProcessCpus cpus;
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0)
        cpus.count = __builtin_popcountll(static_cast<unsigned long long>(process_mask));
    return cpus;
}

void run_on(const ProcessCpus&) {}

long current_process()
{
    return 0;
}

void on_fork_in_child(void (*)()) {}

bool with_signals_blocked(bool (*start)(void*), void* context)
{
    return start(context);
}

int hold_off_cancellation()
{
    return 0;
}

void restore_cancellation(int) {}

void wake_on_time() {}

void stay_loaded(const void* address)
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       static_cast<LPCWSTR>(address), &self);
}

void name_this_thread(const char* name)
{
    // SetThreadDescription came with Windows 10 1607, and older MinGW-w64
    // headers lack it: looked up, not linked.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr)
        return;
    // Through void (*)(), which any function pointer may be cast to and back.
    const auto set = reinterpret_cast<SetDescription>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set == nullptr)
        return;
    wchar_t wide[32];
    int i = 0;
    for (; name[i] != '\0' && i < 31; ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    wide[i] = L'\0';
    set(GetCurrentThread(), wide);
}

std::vector<Exported> exported_everywhere(const char* name)
{
    std::vector<Exported> found;
    HMODULE modules[1024];
    DWORD bytes = 0;
    if (EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytes) == 0)
        return found;
    const DWORD count = std::min<DWORD>(bytes / sizeof(HMODULE), sizeof modules / sizeof modules[0]);
    for (DWORD i = 0; i < count; ++i) {
        const auto f = reinterpret_cast<Exported>(GetProcAddress(modules[i], name));
        if (f == nullptr || std::find(found.begin(), found.end(), f) != found.end())
            continue;
        // Pinned: every later FreeLibrary of it is a no-op.
        HMODULE pinned = nullptr;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                               reinterpret_cast<LPCWSTR>(f), &pinned) != 0)
            found.push_back(f);
    }
    return found;
}

}  // namespace pool_platform
}  // namespace quenvaro
