// What quenvaro-host asks of the operating system, in one place: its own
// folder, the name of a Lua C module, output files that replace others only
// when complete (or devices written straight into), and standard output
// taken for the PNG.  Each system has a file of its own, which
// host/CMakeLists.txt chooses: platform_posix.cpp (with Linux's /proc for
// the own folder) and platform_windows.cpp.  The output's protocol they
// share is output_file.cpp.  A port of the host to another system is
// another file and a line there.
#ifndef QUENVARO_HOST_PLATFORM_H
#define QUENVARO_HOST_PLATFORM_H

#include <cstdio>
#include <string>

namespace quenvaro_host {

// The folder of this executable, where the build puts the module beside
// it; empty if it cannot be found.
std::string own_folder();

// What joins a folder and a module's file name ("/", "\\" on Windows) and
// what the file name ends with (".so", ".dll").
extern const char kFolderSeparator[];
extern const char kModuleSuffix[];

bool is_directory(const std::string& path);

// Opens the output named path for writing in binary, before the script
// runs, so that a run that cannot write its output stops first; null with
// error set ("cannot write PATH: reason") on failure.  One at a time.
// - A regular file, or a name nothing has yet: the stream is a new, hidden
//   file of a name no other file has, beside the file it is to replace
//   (through symbolic links, the file they lead to), with that file's mode
//   (and owner where allowed).  Until finish_output or discard_output, the
//   handlers of remove_temporary_file_on_signals remove it.
// - Anything else (a device, a FIFO, /dev/stdout): the stream is that file
//   itself, written straight into and never replaced.  When it is where
//   standard output goes, standard output is sent to standard error from
//   now on, as for take_standard_output.
std::FILE* open_output(const std::string& path, std::string& error);

// Finishes the output of open_output: a hidden file is synced, closed and
// renamed onto the file it replaces; on failure it is removed, error is set
// and the file it was to replace is as it was.  A file written straight
// into is flushed and closed.
bool finish_output(std::FILE* file, const std::string& path, std::string& error);

// Closes the output of open_output without finishing it: a hidden file is
// removed.
void discard_output(std::FILE* file);

// Installs handlers for every signal whose default action ends the
// process (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXCPU, SIGQUIT, SIGUSR1,
// SIGALRM, the faults, the real-time signals...; SIGKILL cannot have one)
// that remove the file of open_output, if any, and then end the process by
// the same signal, as it would have ended without them.  A signal ignored
// or handled at start stays so.  On Windows, which has none of these
// signals, the same for the console's events (Ctrl-C, Ctrl-Break, its
// window closed, logoff, shutdown), the process then ended by the default
// handler.
void remove_temporary_file_on_signals();

// For --out -: a stream on standard output for the PNG, with standard
// output itself sent to standard error from now on, so that what the
// script prints stays out of the PNG.  Null when that cannot be set up.
std::FILE* take_standard_output();

}  // namespace quenvaro_host

#endif
