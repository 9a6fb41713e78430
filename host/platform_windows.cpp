// quenvaro-host's dealings with Windows (platform.h): the Win32 API and the
// C runtime's file descriptors.
//
// Caveats:
// - Paths are in the ANSI code page, as the command line arrives and as
//   Lua's own loadfile and require take them.  The manifest
//   (quenvaro-host.manifest) makes that UTF-8 from Windows 10 1903 on;
//   before, a folder whose name the legacy code page cannot spell is not
//   found.
// - A process ended by TerminateProcess (taskkill /F, the Task Manager)
//   runs no handler: its hidden temporary file stays behind.
#include "platform.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include <fcntl.h>
#include <io.h>

#include "output_file.h"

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

// The temporary file that exists now, if any, where the console handler
// finds it.  The handler runs on a thread of its own: the name is written
// before the flag is raised.
wchar_t g_temporary[32768];
std::atomic<bool> g_have_temporary{false};
// The file the temporary one is moved onto.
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

// A stream of the C runtime on handle; null with error set (and the handle
// closed) on failure.
std::FILE* stream_on(HANDLE handle, const std::string& path, std::string& error)
{
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        error = cannot_write(path, errno);
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        error = cannot_write(path, errno);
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
    // its dot), a new N for each name some other file already has.
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD last_error = ERROR_FILE_EXISTS;
    for (unsigned n = 0; n < 1000 && last_error == ERROR_FILE_EXISTS; ++n) {
        const std::wstring suffix = L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(n);
        const std::wstring candidate = name_beside(target, L"\\/:", suffix);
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

std::FILE* open_system_output(const std::string& path, bool& replacing, std::string& error)
{
    const std::wstring wide = widen(path);
    if (wide.empty()) {
        error = cannot_write(path, "the name does not convert to UTF-16");
        return nullptr;
    }
    if (is_directory(path)) {
        error = cannot_write(path, EISDIR);
        return nullptr;
    }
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
    if (file != nullptr) {
        g_target = target;
        replacing = true;
    }
    return file;
}

bool sync_temporary(std::FILE* file, std::string& reason)
{
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))))
        return true;
    reason = system_message(GetLastError());
    return false;
}

bool move_temporary_onto_target(std::string& reason)
{
    // The output itself is not hidden: the attribute goes before the move,
    // which keeps a file's attributes.
    if (SetFileAttributesW(g_temporary, FILE_ATTRIBUTE_NORMAL)
        && MoveFileExW(g_temporary, g_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    reason = system_message(GetLastError());
    return false;
}

void keep_temporary()
{
    g_have_temporary.store(false);
}

void remove_temporary()
{
    DeleteFileW(g_temporary);
    g_have_temporary.store(false);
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
