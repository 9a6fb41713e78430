// quenvaro-host's dealings with the operating system, one branch per
// platform: Windows (the Win32 API and the C runtime's file descriptors),
// and POSIX with Linux's /proc/self/exe for its own folder.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32

// Caveats (Windows):
// - Paths are in the ANSI code page, as the command line arrives and as
//   Lua's own loadfile and require take them.  The manifest
//   (quenvaro-host.manifest) makes that UTF-8 from Windows 10 1903 on;
//   before, a folder whose name the legacy code page cannot spell is not
//   found.
// - A process ended by TerminateProcess (taskkill /F, the Task Manager)
//   runs no handler: its hidden temporary file stays behind.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cwchar>

#include <fcntl.h>
#include <io.h>

namespace quenvaro_host {

const char kFolderSeparator[] = "\\";
const char kModuleSuffix[] = ".dll";

namespace {

// The path in UTF-16 for the W functions; empty when it does not convert.
std::wstring widen(const std::string& path)
{
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.c_str(), -1, &wide[0], n);
    wide.resize(static_cast<std::size_t>(n) - 1);  // the terminator
    return wide;
}

// What the system says about error code, without its line end.
std::string system_message(DWORD code)
{
    char* text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n > 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

std::string cannot_write(const std::string& path, const std::string& reason)
{
    return "cannot write " + path + ": " + reason;
}

// The temporary file that exists now, if any, where the console handler
// finds it.  The handler runs on a thread of its own: the name is written
// before the flag is raised.
wchar_t g_temporary[32768];
std::atomic<bool> g_have_temporary{false};
// The file the temporary one is moved onto; empty when the output is
// written straight into its file.
std::wstring g_target;

// Ctrl-C, Ctrl-Break, the console window closed, logoff or shutdown:
// removes the temporary file and passes the event on, so that the default
// handler ends the process as it would have without this one.  A file
// still open (the PNG half written) goes when the process's handles close:
// it was opened for sharing its deletion.
BOOL WINAPI remove_temporary_on_console_event(DWORD)
{
    if (g_have_temporary.load())
        DeleteFileW(g_temporary);
    return FALSE;
}

// Removes the temporary file, which has not become the output.
void remove_temporary()
{
    DeleteFileW(g_temporary);
    g_have_temporary.store(false);
}

}  // namespace

std::string own_folder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);  // truncated: a longer buffer
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return {};
    path.resize(slash);
    // Back to the ANSI code page, refused when a character has no spelling
    // there: a folder name with a stand-in character would not be found.
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy)
        return {};
    std::string folder(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, &folder[0], n, nullptr, nullptr);
    folder.resize(static_cast<std::size_t>(n) - 1);
    return folder;
}

bool is_directory(const std::string& path)
{
    const std::wstring wide = widen(path);
    if (wide.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

// A stream of the C runtime on handle; null with error set (and the handle
// closed) on failure.
std::FILE* stream_on(HANDLE handle, const std::string& path, std::string& error)
{
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        error = cannot_write(path, std::strerror(errno));
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        error = cannot_write(path, std::strerror(errno));
        _close(fd);
    }
    return file;
}

// The name handle's file has, its links followed ("\\?\C:\..."); empty
// when the system cannot say.
std::wstring final_name(HANDLE handle)
{
    std::wstring name(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(handle, &name[0], static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    if (n >= name.size()) {
        name.resize(n);  // n counts the terminator when the buffer was short
        n = GetFinalPathNameByHandleW(handle, &name[0], static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    }
    if (n == 0 || n >= name.size())
        return {};
    name.resize(n);
    return name;
}

// A new, hidden file beside target, of a name no other file has.
std::FILE* create_beside(const std::string& path, const std::wstring& target, std::string& error)
{
    // FOLDER\.NAME.PID-N: hidden by its attribute (and, as elsewhere, by
    // its dot), a new N for each name some other file already has; NAME
    // cut short where the whole would be longer than a file name may be.
    constexpr std::size_t kMaxName = 255;
    const std::size_t slash = target.find_last_of(L"\\/:");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
    const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD last_error = ERROR_FILE_EXISTS;
    for (unsigned n = 0; n < 1000 && last_error == ERROR_FILE_EXISTS; ++n) {
        const std::wstring suffix = L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(n);
        std::wstring kept = name.substr(0, kMaxName - 1 - suffix.size());
        if (kept.size() < name.size() && !kept.empty() && kept.back() >= 0xD800 && kept.back() <= 0xDBFF)
            kept.pop_back();  // half a surrogate pair
        const std::wstring candidate = folder + L"." + kept + suffix;
        if (candidate.size() >= sizeof g_temporary / sizeof g_temporary[0]) {
            last_error = ERROR_FILENAME_EXCED_RANGE;
            break;
        }
        std::wmemcpy(g_temporary, candidate.c_str(), candidate.size() + 1);
        handle = CreateFileW(g_temporary, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_HIDDEN, nullptr);
        last_error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        error = cannot_write(path, system_message(last_error));
        return nullptr;
    }
    g_have_temporary.store(true);  // ours now, and only now: a file of that name before was not
    std::FILE* file = stream_on(handle, path, error);
    if (file == nullptr)
        remove_temporary();
    return file;
}

}  // namespace

std::FILE* open_output(const std::string& path, std::string& error)
{
    const std::wstring wide = widen(path);
    if (wide.empty()) {
        error = cannot_write(path, "the name does not convert to UTF-16");
        return nullptr;
    }
    if (is_directory(path)) {
        error = cannot_write(path, std::strerror(EISDIR));
        return nullptr;
    }
    g_target.clear();
    // What the name is now: a device (NUL, CON, a pipe) is written straight
    // into; a file on a disk is replaced, where its links lead.  A name
    // that does not open (nothing there yet, a file open elsewhere) is
    // replaced as it is spelt.
    std::wstring target = wide;
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        if (GetFileType(handle) != FILE_TYPE_DISK)
            return stream_on(handle, path, error);
        const std::wstring resolved = final_name(handle);
        if (!resolved.empty())
            target = resolved;
        CloseHandle(handle);
    }
    std::FILE* file = create_beside(path, target, error);
    if (file != nullptr)
        g_target = target;
    return file;
}

bool finish_output(std::FILE* file, const std::string& path, std::string& error)
{
    bool ok = true;
    // Flushed to the disk before the move, so that the name never points at
    // a file whose bytes are still on their way.
    if (std::fflush(file) != 0) {
        error = cannot_write(path, std::strerror(errno));
        ok = false;
    } else if (!g_target.empty() && !FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))))) {
        error = cannot_write(path, system_message(GetLastError()));
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        error = cannot_write(path, std::strerror(errno));
        ok = false;
    }
    if (g_target.empty())
        return ok;
    // The output itself is not hidden: the attribute goes before the move,
    // which keeps a file's attributes.
    if (ok && (!SetFileAttributesW(g_temporary, FILE_ATTRIBUTE_NORMAL)
               || !MoveFileExW(g_temporary, g_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))) {
        error = cannot_write(path, system_message(GetLastError()));
        ok = false;
    }
    if (ok)
        g_have_temporary.store(false);
    else
        remove_temporary();
    return ok;
}

void discard_output(std::FILE* file)
{
    std::fclose(file);
    if (!g_target.empty())
        remove_temporary();
}

void remove_temporary_file_on_signals()
{
    // A process started with Ctrl-C ignored (a new process group, or
    // SetConsoleCtrlHandler(NULL, TRUE) in its parent) gets no Ctrl-C
    // event at all, handler or not: it stays ignored.
    SetConsoleCtrlHandler(remove_temporary_on_console_event, TRUE);
}

std::FILE* take_standard_output()
{
    std::fflush(stdout);
    const int png = _dup(_fileno(stdout));
    if (png < 0 || _dup2(_fileno(stderr), _fileno(stdout)) < 0)
        return nullptr;
    // Binary: in text mode every byte 0x0A of the PNG would gain a 0x0D.
    _setmode(png, _O_BINARY);
    return _fdopen(png, "wb");
}

}  // namespace quenvaro_host

#else  // POSIX

#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenvaro_host {

const char kFolderSeparator[] = "/";
const char kModuleSuffix[] = ".so";

namespace {

// The folder part of path ("." when there is none) and the name part.
void split_path(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// The temporary file that exists now, if any, where the signal handlers
// find it.  One at a time: open_output's file lives until the run ends.
char g_temporary[4096];
volatile std::sig_atomic_t g_have_temporary = 0;
// The file the temporary one is renamed onto; empty when the output is
// written straight into its file.
std::string g_target;

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temporary_and_reraise(int signal_number)
{
    // unlink and raise are async-signal-safe.  SA_RESETHAND has put back
    // the default action, so the raise ends the process by this signal.
    if (g_have_temporary)
        unlink(g_temporary);
    raise(signal_number);
}

// Removes the temporary file, which has not become the output.
void remove_temporary()
{
    unlink(g_temporary);
    g_have_temporary = 0;
}

std::string cannot_write(const std::string& path, int err)
{
    return "cannot write " + path + ": " + std::strerror(err);
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where path leads when its symbolic links are followed: the file to
// replace, or the name to create (a link may lead to a file not there
// yet).  Only the last part of each name is followed: links among the
// folders lead to the same folder either way.  through_proc is set when a
// link is one of /proc's (the process's open files, as /dev/stdout and
// /dev/fd/N lead to), whose text need not name a file at all.  Empty, with
// errno set, for a chain of links too long to follow.
std::string follow_links(std::string path, bool& through_proc)
{
    through_proc = false;
    for (int links = 0; links < 40; ++links) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string folder, name;
        split_path(path, folder, name);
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

// A new file beside target, of a name no other file has, with the mode and
// owner of existing (the file it is to replace) or, with none, the mode a
// new file gets.  Null with error set on failure.
std::FILE* create_beside(const std::string& path, const std::string& target, const struct stat* existing,
                         std::string& error)
{
    // FOLDER/.NAME.XXXXXX, the name cut short where the whole would be
    // longer than a file name may be.
    constexpr std::size_t kAdded = sizeof "..XXXXXX" - 1;
    std::string folder, name;
    split_path(target, folder, name);
    if (name.size() + kAdded > NAME_MAX)
        name.resize(NAME_MAX - kAdded);
    const std::string pattern = folder + "/." + name + ".XXXXXX";
    if (pattern.size() >= sizeof g_temporary) {
        error = cannot_write(path, ENAMETOOLONG);
        return nullptr;
    }
    std::memcpy(g_temporary, pattern.c_str(), pattern.size() + 1);
    const int fd = mkstemp(g_temporary);
    if (fd < 0) {
        error = cannot_write(path, errno);
        return nullptr;
    }
    g_have_temporary = 1;
    if (existing != nullptr) {
        take_owner(fd, *existing);
        fchmod(fd, existing->st_mode & 07777);
    } else {
        // mkstemp makes the file private; give it the mode a new file gets.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = cannot_write(path, errno);
        close(fd);
        remove_temporary();
    }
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
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = cannot_write(path, errno);
        close(fd);
    }
    return file;
}

}  // namespace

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

std::FILE* open_output(const std::string& path, std::string& error)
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
    g_target.clear();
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
    if (file != nullptr)
        g_target = target;
    return file;
}

bool finish_output(std::FILE* file, const std::string& path, std::string& error)
{
    bool ok = true;
    if (g_target.empty()) {
        if (std::fflush(file) != 0) {
            error = cannot_write(path, errno);
            ok = false;
        }
        if (std::fclose(file) != 0 && ok) {
            error = cannot_write(path, errno);
            ok = false;
        }
        return ok;
    }
    // Synced before the rename, so that the name never points at a file
    // whose bytes are still on their way.
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
        error = cannot_write(path, errno);
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        error = cannot_write(path, errno);
        ok = false;
    }
    if (ok && std::rename(g_temporary, g_target.c_str()) != 0) {
        error = cannot_write(path, errno);
        ok = false;
    }
    if (ok)
        g_have_temporary = 0;
    else
        remove_temporary();
    return ok;
}

void discard_output(std::FILE* file)
{
    std::fclose(file);
    if (!g_target.empty())
        remove_temporary();
}

void remove_temporary_file_on_signals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = remove_temporary_and_reraise;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : kCleanupSignals) {
        // A signal the caller ignores (nohup) stays ignored.
        struct sigaction old;
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(s, &action, nullptr);
    }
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

#endif
