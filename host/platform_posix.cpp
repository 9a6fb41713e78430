// quenvaro-host's dealings with a POSIX system (platform.h).  Two parts are
// Linux's own: the executable's folder comes from /proc/self/exe, and the
// links of /proc (where /dev/stdout and /dev/fd/N lead) are told apart from
// links to files.  Elsewhere the first finds no folder and the second never
// applies.
#include "platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output_file.h"

namespace quenvaro_host {

const char kFolderSeparator[] = "/";
const char kModuleSuffix[] = ".so";

namespace {

// The temporary file that exists now, if any, where the signal handlers
// find it.  One at a time: open_output's file lives until the run ends.
char g_temporary[4096];
volatile std::sig_atomic_t g_have_temporary = 0;
// The file the temporary one is renamed onto.
std::string g_target;
// The signals whose handler removes it, held off while it is made and
// named: one that came between would leave a file nobody removes.
sigset_t g_cleanup_set;

// Every signal whose default action ends the process, but SIGKILL, which
// no handler sees: the ones a user meets (Ctrl-C, kill, a closed pipe, a
// CPU or file size limit, a timer) and the faults and aborts.  The
// real-time signals too, from SIGRTMIN on.
const int kCleanupSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,  // SIGIO on Linux
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

extern "C" void remove_temporary_and_reraise(int signal_number)
{
    // unlink and raise are async-signal-safe.  SA_RESETHAND has put back
    // the default action, so the raise ends the process by this signal.
    if (g_have_temporary)
        unlink(g_temporary);
    raise(signal_number);
}

// The folder part of path, "." when there is none.
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where path leads when its symbolic links are followed: the file to
// replace, or the name to create (a link may lead to a file not there
// yet).  Only the last part of each name is followed: links among the
// folders lead to the same folder either way.  through_proc is set when a
// link is one of Linux's /proc (the process's open files), whose text need
// not name a file at all.  Empty, with errno set, for a chain of links too
// long to follow.
std::string follow_links(std::string path, bool& through_proc)
{
    through_proc = false;
    for (int links = 0; links < 40; ++links) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        const std::string folder = folder_of(path);
        char* real_folder = realpath(folder.c_str(), nullptr);
        through_proc = through_proc || (real_folder != nullptr && std::strncmp(real_folder, "/proc/", 6) == 0);
        std::free(real_folder);
        std::string text(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), &text[0], text.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= text.size())
            return path;
        text.resize(static_cast<std::size_t>(n));
        path = text[0] == '/' ? text : folder + "/" + text;
    }
    errno = ELOOP;
    return {};
}

// Gives the file of fd the owner of existing where that is allowed: only
// root may give a file away, and a user may give it a group they belong
// to.  The owner goes before the mode, which may then put back the
// set-user-ID bits a change of owner clears.  False when neither was
// allowed: the file keeps the user's own.
bool take_owner(int fd, const struct stat& existing)
{
    return fchown(fd, existing.st_uid, existing.st_gid) == 0 ||
           fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
}

// A stream for writing on fd; null with error set (and fd closed) on
// failure.
std::FILE* stream_on(int fd, const std::string& path, std::string& error)
{
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = cannot_write(path, errno);
        close(fd);
    }
    return file;
}

// A new file beside target, of a name no other file has, with the mode and
// owner of existing (the file it is to replace) or, with none, the mode a
// new file gets.  Null with error set on failure.
std::FILE* create_beside(const std::string& path, const std::string& target, const struct stat* existing,
                         std::string& error)
{
    // FOLDER/.NAME.XXXXXX, made unique by mkstemp.
    const std::string pattern = name_beside(target, "/", std::string(".XXXXXX"));
    if (pattern.size() >= sizeof g_temporary) {
        error = cannot_write(path, ENAMETOOLONG);
        return nullptr;
    }
    std::memcpy(g_temporary, pattern.c_str(), pattern.size() + 1);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &g_cleanup_set, &before);
    const int fd = mkstemp(g_temporary);
    const int made_errno = errno;
    if (fd >= 0)
        g_have_temporary = 1;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);  // a signal held off ends the run here
    if (fd < 0) {
        error = cannot_write(path, made_errno);
        return nullptr;
    }
    if (existing != nullptr) {
        take_owner(fd, *existing);
        fchmod(fd, existing->st_mode & 07777);
    } else {
        // mkstemp makes the file private; give it the mode a new file gets.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    std::FILE* file = stream_on(fd, path, error);
    if (file == nullptr)
        remove_temporary();
    return file;
}

// Opens path itself for writing, a file that is not to be replaced.
std::FILE* open_straight(const std::string& path, std::string& error)
{
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        error = cannot_write(path, errno);
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    // A regular file reached through /proc: written from its start, with
    // nothing of what it held left after the PNG.
    if (S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) {
        error = cannot_write(path, errno);
        close(fd);
        return nullptr;
    }
    return stream_on(fd, path, error);
}

}  // namespace

// Linux's /proc/self/exe names the executable, links resolved.  Other
// systems have their own calls for it (and no /proc): there readlink fails,
// the folder is empty, and require finds the module through LUA_CPATH or the
// install folder.  argv[0] is not a fallback: it is whatever the parent
// process passed, and a bare name would need a search of PATH that may find
// another copy, so a folder guessed from it could load another build's
// module.
std::string own_folder()
{
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool is_directory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::FILE* open_system_output(const std::string& path, bool& replacing, std::string& error)
{
    struct stat info;
    const bool exists = stat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        error = cannot_write(path, errno);
        return nullptr;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        error = cannot_write(path, EISDIR);
        return nullptr;
    }
    // Where standard output goes already (/dev/stdout, /dev/fd/1, the
    // terminal): standard output itself, taken as for "--out -", so that
    // what the script prints stays out of the PNG and a shell's ">>"
    // appends.
    struct stat standard_output;
    if (exists && fstat(STDOUT_FILENO, &standard_output) == 0 && same_file(info, standard_output)) {
        std::FILE* file = take_standard_output();
        if (file == nullptr)
            error = cannot_write(path, errno);
        return file;
    }
    if (exists && !S_ISREG(info.st_mode))
        return open_straight(path, error);
    bool through_proc = false;
    const std::string target = follow_links(path, through_proc);
    if (target.empty()) {
        error = cannot_write(path, errno);
        return nullptr;
    }
    // A regular file named by one of /proc's links, or by links whose text
    // does not lead to it, is written straight into: its name is unknown.
    struct stat target_info;
    if (exists && (through_proc || lstat(target.c_str(), &target_info) != 0 || !same_file(info, target_info)))
        return open_straight(path, error);
    std::FILE* file = create_beside(path, target, exists ? &info : nullptr, error);
    if (file != nullptr) {
        g_target = target;
        replacing = true;
    }
    return file;
}

bool sync_temporary(std::FILE* file, std::string& reason)
{
    if (fsync(fileno(file)) == 0)
        return true;
    reason = std::strerror(errno);
    return false;
}

bool move_temporary_onto_target(std::string& reason)
{
    if (std::rename(g_temporary, g_target.c_str()) == 0)
        return true;
    reason = std::strerror(errno);
    return false;
}

void keep_temporary()
{
    g_have_temporary = 0;
}

void remove_temporary()
{
    unlink(g_temporary);
    g_have_temporary = 0;
}

void remove_temporary_file_on_signals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = remove_temporary_and_reraise;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigemptyset(&g_cleanup_set);
    // Only a signal whose default action holds now: one the caller ignores
    // (nohup, a parent that ignores SIGPIPE) stays ignored, and a handler
    // already there (a sanitizer's, for the faults) stays.
    const auto take = [&action](int s) {
        struct sigaction old;
        if (sigaction(s, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL
            && sigaction(s, &action, nullptr) == 0)
            sigaddset(&g_cleanup_set, s);
    };
    for (int s : kCleanupSignals)
        take(s);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        take(s);
#endif
}

std::FILE* take_standard_output()
{
    std::fflush(stdout);
    const int png = dup(STDOUT_FILENO);
    if (png < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return nullptr;
    return fdopen(png, "wb");
}

}  // namespace quenvaro_host
