// The output file's protocol, the same on every system: a temporary file is
// made complete on the disk before it takes the name of the file it
// replaces, and removed whenever it does not.
#include "output_file.h"

#include <cerrno>
#include <cstring>

#include "platform.h"

namespace quenvaro_host {

namespace {

// Whether the output of open_output is a temporary file that replaces
// another, rather than a file written straight into.
bool g_replacing = false;

}  // namespace

std::string cannot_write(const std::string& path, const std::string& reason)
{
    return "cannot write " + path + ": " + reason;
}

std::string cannot_write(const std::string& path, int err)
{
    return cannot_write(path, std::strerror(err));
}

std::FILE* open_output(const std::string& path, std::string& error)
{
    g_replacing = false;
    return open_system_output(path, g_replacing, error);
}

bool finish_output(std::FILE* file, const std::string& path, std::string& error)
{
    // Synced before the move, so that the name never points at a file
    // whose bytes are still on their way.
    bool ok = true;
    std::string reason;
    if (std::fflush(file) != 0) {
        reason = std::strerror(errno);
        ok = false;
    } else if (g_replacing) {
        ok = sync_temporary(file, reason);
    }
    if (std::fclose(file) != 0 && ok) {
        reason = std::strerror(errno);
        ok = false;
    }
    if (g_replacing) {
        ok = ok && move_temporary_onto_target(reason);
        if (ok)
            keep_temporary();
        else
            remove_temporary();
    }
    if (!ok)
        error = cannot_write(path, reason);
    return ok;
}

void discard_output(std::FILE* file)
{
    std::fclose(file);
    if (g_replacing)
        remove_temporary();
}

}  // namespace quenvaro_host
