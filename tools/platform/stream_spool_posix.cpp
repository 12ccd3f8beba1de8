/*
 * Makes nameless files, tests whether a descriptor can seek, and moves bytes through plain POSIX
 * calls. Reads and writes start again when an ordinary signal interrupts them, but hand back -1
 * with EINTR once a stop has been requested, so a caller's copy can end.
 */
#include "platform/stream_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/stop_signals.h"

int unnamedTemporaryFile(std::string* error) {
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Without O_TMPFILE: a private name, removed at once.
    std::string pattern = folder + "/.phasecurl-spool-XXXXXX";
    // mkostemp writes the name it chose over the X's in place, so pattern then holds the path that
    // unlink needs.
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot create a temporary file in " + folder + ": " + std::strerror(errno);
        return -1;
    }
    ::unlink(pattern.c_str());
    return fd;
}

bool seekable(int fd) {
    struct stat st;
    // The type test comes first because a device may accept lseek without being a regular file.
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lseek(fd, 0, SEEK_CUR) >= 0;
}

int64_t readSome(int fd, void* to, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, to, size);
        if (n < 0 && errno == EINTR && !stopRequested()) continue;
        return n;
    }
}

int64_t writeSome(int fd, const void* from, size_t size) {
    for (;;) {
        const ssize_t n = ::write(fd, from, size);
        if (n < 0 && errno == EINTR && !stopRequested()) continue;
        return n;
    }
}

bool seekToStart(int fd) {
    return lseek(fd, 0, SEEK_SET) == 0;
}

void closeDescriptor(int fd) {
    ::close(fd);
}
