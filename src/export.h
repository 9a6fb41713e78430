// Marks a function that a binary of this project exports, whatever the
// visibility of everything else: a Lua module's loader, the C interface's
// quenvaro_ functions, and the link by which the copies of the worker pool
// in one process find each other.  Everything else is hidden (visibility on
// ELF and Mach-O, the export table on Windows; the version scripts beside
// each binary's sources then keep the dynamic symbol table to these).  The
// link rules that go with it are in cmake/Platform.cmake.
#ifndef QUENVARO_EXPORT_H
#define QUENVARO_EXPORT_H

#if defined(_WIN32)
#define QUENVARO_EXPORT extern "C" __declspec(dllexport)
#else
#define QUENVARO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#endif
