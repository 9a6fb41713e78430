// What the worker pool asks of the operating system, one function a
// concern: the process's CPUs and a worker's affinity, the signal mask of
// new workers, the new process after a fork, the caller's cancellation, a
// worker's timers and name; and the CPU's hint for a spin loop.  Defined
// once for POSIX (pool_platform_posix.cpp, with Linux's affinity in its
// marked places) and once for Windows
// (pool_platform_windows.cpp); src/CMakeLists.txt picks the file.  Windows
// has neither signals, cancellation nor fork to care about, and its new
// threads take the process's affinity, not their creator's.
#ifndef QUENVARO_POOL_POOL_PLATFORM_H
#define QUENVARO_POOL_POOL_PLATFORM_H

#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quenvaro {
namespace pool_platform {

// The CPUs this process may run on, as the pool counts them when it starts.
struct ProcessCpus {
    int count = 0;  // 0: not known; the pool then counts the C++ library's
#if defined(__linux__)
    cpu_set_t set;  // where count > 0: every worker runs on these
#endif
};

// The CPUs this process may run on.  On Linux the union of the affinity
// masks of its threads, as /proc/self/task lists them: Linux has no mask of
// the process itself, and a host may pin one of its threads without meaning
// the process to run there.  On Windows the process's processor group (at
// most 64 CPUs), as start /affinity and job objects restrict it.  May be a
// cancellation point (it opens /proc).
ProcessCpus process_cpus();

// Lets the calling thread run on every CPU of `cpus`.  Where a new thread
// inherits its creator's mask (Linux), a caller pinned to one CPU would
// otherwise pin every worker it starts there.
void run_on(const ProcessCpus& cpus);

// The process the calling thread is in: a child made without the fork
// handlers (_Fork, a raw clone) finds its parent's pool in memory and must
// tell it is not its own.  0 where there is no fork.
long current_process();

// Has forget() called in the child of every later fork of this process and
// of its children, on the forking thread before fork returns.  Called once
// per process.
void on_fork_in_child(void (*forget)());

// Returns start(context), run with every signal blocked on the calling
// thread, so that a thread it starts takes none of the host's signals: a
// new thread inherits the mask.  The caller's mask is put back after.
bool with_signals_blocked(bool (*start)(void*), void* context);

// Holds off the calling thread's cancellation (POSIX pthread_cancel) and
// returns its state before, for restore_cancellation; a cancellation
// requested meanwhile stays pending.
int hold_off_cancellation();
void restore_cancellation(int before);

// Asks the system to end the calling thread's timed waits on time rather
// than late by a margin that lets it merge wake-ups (Linux's timer slack,
// 50 us by default): a worker's wake-up before a host's next call is as
// early as it must be, and spins no longer than it must.  Where the system
// has no such margin, nothing.
void wake_on_time();

// Names the calling thread, as profilers and debuggers show it; `name` is
// short ASCII (Linux keeps 15 bytes).  Where the system cannot, nothing.
void name_this_thread(const char* name);

// Keeps the binary that holds `address` (any object of it: the shared
// library, or a Lua module) mapped until the process ends, also after its
// host lets it go (lua_close unloads a state's C modules, a host may
// FreeLibrary or dlclose the library): parked workers run its code, and a
// child of a fork runs its fork handler.  Called once per process, before
// the pool's first worker starts.
//   ELF: nothing to do, every binary is linked with -z nodelete.
//   Windows: GetModuleHandleEx with GET_MODULE_HANDLE_EX_FLAG_PIN, which
//     makes every later FreeLibrary of the DLL a no-op.
//   macOS: dlopen of its own path with RTLD_NODELETE.
void stay_loaded(const void* address);

// A function exported by a loaded library, as found by its name.
using Exported = void (*)();

// The functions that the libraries (DLLs) loaded in this process, the
// program itself included, export as `name`, each once; a library found is
// kept loaded until the process ends, since its function may be called at
// any time from then on.  Empty where the system cannot say (macOS).
// Allocates; not for a call's hot path.
std::vector<Exported> exported_everywhere(const char* name);

// A hint to the CPU that this is a spin loop; inline, for the spin's sake.
inline void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

}  // namespace pool_platform
}  // namespace quenvaro

#endif
