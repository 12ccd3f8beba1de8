// What the platform functions do the same way on every system, on top of
// the system calls in platform_posix.cpp and platform_windows.cpp.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <utility>

namespace platform {

bool readFile(const std::string& path, std::string* contents) {
    FILE* f = openFile(path, "rb");
    if (f == nullptr) return false;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    const int readErrno = errno;
    std::fclose(f);
    if (failed) {
        errno = readErrno != 0 ? readErrno : EIO;
        return false;
    }
    *contents = std::move(text);
    return true;
}

}  // namespace platform
