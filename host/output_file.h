// The output file's protocol (open_output, finish_output, discard_output in
// platform.h) as every system runs it, and what each system's file
// (platform_posix.cpp, platform_windows.cpp) supplies to it.  Only the
// host's platform files include this.
#ifndef QUENVARO_HOST_OUTPUT_FILE_H
#define QUENVARO_HOST_OUTPUT_FILE_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace quenvaro_host {

// "cannot write PATH: REASON", the form of every error about the output;
// err is an errno value.
std::string cannot_write(const std::string& path, const std::string& reason);
std::string cannot_write(const std::string& path, int err);

// The longest name a file may have: 255 bytes on Linux's file systems, 255
// UTF-16 units on NTFS.
constexpr std::size_t kMaxFileName = 255;

// Where a name may be cut short without leaving half a character: a POSIX
// name is bytes, whatever they spell; a Windows one does not end in the
// first half of a surrogate pair.
inline void drop_partial_character(std::string&) {}
inline void drop_partial_character(std::wstring& kept)
{
    if (!kept.empty() && kept.back() >= 0xD800 && kept.back() <= 0xDBFF)
        kept.pop_back();
}

// The name of the hidden temporary file beside target: FOLDER.NAMESUFFIX,
// where FOLDER ends at target's last separator (any of separators) and NAME
// is cut short where the whole name would be longer than kMaxFileName.
template <class Char>
std::basic_string<Char> name_beside(const std::basic_string<Char>& target, const Char* separators,
                                    const std::basic_string<Char>& suffix)
{
    const std::size_t slash = target.find_last_of(separators);
    const std::size_t start = slash == std::basic_string<Char>::npos ? 0 : slash + 1;
    std::basic_string<Char> kept = target.substr(start, kMaxFileName - 1 - suffix.size());
    if (kept.size() < target.size() - start)
        drop_partial_character(kept);
    return target.substr(0, start) + Char('.') + kept + suffix;
}

// What each system's file supplies.  The temporary file is the one its
// open_system_output created; at most one exists at a time.

// Opens the output as open_output says; replacing is set when the stream
// is a new temporary file, to be moved onto the file it replaces.
std::FILE* open_system_output(const std::string& path, bool& replacing, std::string& error);

// Puts what has been written to the temporary file on the disk; false with
// the reason when that fails.
bool sync_temporary(std::FILE* file, std::string& reason);

// Moves the closed temporary file onto the file it replaces; false with
// the reason when that fails, the replaced file then as it was.
bool move_temporary_onto_target(std::string& reason);

// The temporary file has become the output: nothing removes it any more.
void keep_temporary();

// Removes the temporary file, which has not become the output.
void remove_temporary();

}  // namespace quenvaro_host

#endif
