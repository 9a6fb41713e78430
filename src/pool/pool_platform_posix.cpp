// The worker pool's platform parts on POSIX systems; Linux's own are
// marked.  Elsewhere the process's CPUs are not known here (the pool
// counts the C++ library's) and a thread's affinity is left as it is.
#include "pool/pool_platform.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__ELF__) || defined(__APPLE__)
#include <dlfcn.h>
#endif
#if defined(__ELF__)
#include <link.h>
#endif

#if defined(__linux__)
#include <dirent.h>
#include <sched.h>
#include <sys/prctl.h>

#include <cstdlib>
#endif

namespace quenvaro {
namespace pool_platform {

#if defined(__linux__)
namespace {

// Adds thread `tid`'s affinity mask to `set`; false when it cannot be read
// (the thread has ended, or has more CPUs than a cpu_set_t holds).
bool add_thread_cpus(pid_t tid, cpu_set_t& set)
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(tid, sizeof mask, &mask) != 0)
        return false;
    CPU_OR(&set, &set, &mask);
    return true;
}

// The union of the affinity masks of the process's threads, or, where
// /proc/self/task cannot be read, of the main thread's and the calling
// thread's.  sched_getaffinity(0) is the calling thread's mask alone.
// Every thread's mask lies within the process's cpuset and any `taskset`
// it was started under, so the union honours both.
bool process_cpu_set(cpu_set_t& set)
{
    CPU_ZERO(&set);
    bool any = false;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            char* end = nullptr;
            const long tid = std::strtol(entry->d_name, &end, 10);
            if (tid > 0 && *end == '\0' && add_thread_cpus(static_cast<pid_t>(tid), set))
                any = true;
        }
        closedir(tasks);
    }
    if (!any) {
        any = add_thread_cpus(getpid(), set);
        any = add_thread_cpus(0, set) || any;
    }
    return any && CPU_COUNT(&set) > 0;
}

}  // namespace
#endif

ProcessCpus process_cpus()
{
    ProcessCpus cpus;
#if defined(__linux__)
    if (process_cpu_set(cpus.set))
        cpus.count = CPU_COUNT(&cpus.set);
#endif
    return cpus;
}

void run_on(const ProcessCpus& cpus)
{
#if defined(__linux__)
    if (cpus.count > 0)
        sched_setaffinity(0, sizeof cpus.set, &cpus.set);
#else
    static_cast<void>(cpus);
#endif
}

long current_process()
{
    return static_cast<long>(getpid());
}

void on_fork_in_child(void (*forget)())
{
    pthread_atfork(nullptr, nullptr, forget);
}

bool with_signals_blocked(bool (*start)(void*), void* context)
{
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const bool result = start(context);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return result;
}

int hold_off_cancellation()
{
    int before = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before);
    return before;
}

void restore_cancellation(int before)
{
    pthread_setcancelstate(before, nullptr);
}

void wake_on_time()
{
#if defined(__linux__)
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // 1 ns; 0 would mean the process's default
#endif
}

void stay_loaded(const void* address)
{
#if defined(__APPLE__)
    Dl_info info;
    if (dladdr(address, &info) != 0 && info.dli_fname != nullptr)
        dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#else
    static_cast<void>(address);  // ELF: -z nodelete
#endif
}

#if defined(__ELF__)
namespace {

// Adds the path of each shared object that dl_iterate_phdr reports.
int note_object(dl_phdr_info* info, std::size_t, void* data)
{
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
    return 0;
}

void add_once(std::vector<Exported>& found, void* symbol)
{
    if (symbol == nullptr)
        return;
    Exported f;
    std::memcpy(&f, &symbol, sizeof f);  // dlsym's object pointer, as the function it is
    if (std::find(found.begin(), found.end(), f) == found.end())
        found.push_back(f);
}

}  // namespace
#endif

std::vector<Exported> exported_everywhere(const char* name)
{
    std::vector<Exported> found;
#if defined(__ELF__)
    // The global scope (the program and what it was linked with, and
    // whatever was opened RTLD_GLOBAL) first, then each object on its own:
    // a Lua module is opened RTLD_LOCAL, out of the global scope's sight.
    // The names are gathered first, since dlopen must not be called from
    // within dl_iterate_phdr's callback.
    add_once(found, dlsym(RTLD_DEFAULT, name));
    std::vector<std::string> objects;
    dl_iterate_phdr(note_object, &objects);
    for (const std::string& path : objects) {
        // RTLD_NOLOAD: only an object already loaded; the reference it
        // takes is never given back, which keeps the object loaded.
        void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr)
            continue;
        void* symbol = dlsym(handle, name);
        if (symbol == nullptr)
            dlclose(handle);
        add_once(found, symbol);
    }
#else
    static_cast<void>(name);
#endif
    return found;
}

void name_this_thread(const char* name)
{
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name);
#elif defined(__APPLE__)
    pthread_setname_np(name);
#else
    static_cast<void>(name);
#endif
}

}  // namespace pool_platform
}  // namespace quenvaro
