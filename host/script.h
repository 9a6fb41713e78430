// Running one script on one image in a fresh Lua 5.1 state.
#ifndef QUENVARO_HOST_SCRIPT_H
#define QUENVARO_HOST_SCRIPT_H

#include <string>

#include "image_io.h"

namespace quenvaro_host {

struct ScriptRun {
    char** argv;              // the host's command line
    int argc;
    int script_index;         // argv[script_index] is the script
    const char* module_dirs;  // module_dirs_path: the end of package.cpath
    Image* image;             // the buffer the script paints
};

// The end of package.cpath, after LUA_CPATH when that is set:
// module_dir/?.so, then install_dir/?.so.  An empty folder is left out.
std::string module_dirs_path(const std::string& module_dir, const std::string& install_dir);

// Loads and runs the script; false with the message (and a traceback for a
// runtime error) in error when it fails to load or raises an error.
bool run_script(ScriptRun& run, std::string& error);

}  // namespace quenvaro_host

#endif
