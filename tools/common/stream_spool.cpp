/*
 * Keeps data that can be read only once in a nameless temporary file, where it can be read again
 * and seeked. spoolToTemporaryFile drains a descriptor into such a file and returns it rewound;
 * copyFileTo goes the other way, sending a file from its start to a descriptor. Both rely on
 * copyRest, whose result picks the error text. FileCursor stands apart, keeping its own offset in
 * `at`.
 */
#include "stream_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

int unnamedTemporaryFile(std::string* error) {
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    // O_TMPFILE takes the folder itself, and the file never gets a name, so it vanishes when its
    // last descriptor closes, even after a crash.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Without O_TMPFILE: a private name, removed at once.
    std::string pattern = folder + "/.phasecurl-spool-XXXXXX";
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
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lseek(fd, 0, SEEK_CUR) >= 0;
}

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // write may take only part: if 4096 of 65536 bytes went out, the next turn sends the other
        // 61440.
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

// Copies from's remaining bytes to to; 0 when done, else the side that
// failed (1 reading, 2 writing) with errno set.
int copyRest(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 1;
        if (n == 0) return 0;
        if (!writeAll(to, buffer, static_cast<size_t>(n))) return 2;
    }
}

}  // namespace

int spoolToTemporaryFile(int fd, const std::string& what, std::string* error) {
    const int spool = unnamedTemporaryFile(error);
    if (spool < 0) return -1;
    const int failed = copyRest(fd, spool);
    // Copying leaves the spool's offset at its end; without the rewind the caller's first read
    // would find nothing.
    if (failed != 0 || lseek(spool, 0, SEEK_SET) != 0) {
        *error = (failed == 2 ? "cannot hold " + what + " in a temporary file: " : "cannot read " + what + ": ") +
                 std::strerror(errno);
        ::close(spool);
        return -1;
    }
    return spool;
}

bool copyFileTo(int from, int to, const std::string& toWhat, std::string* error) {
    if (lseek(from, 0, SEEK_SET) != 0) {
        *error = "cannot read back what was written for " + toWhat + ": " + std::strerror(errno);
        return false;
    }
    const int failed = copyRest(from, to);
    if (failed != 0) {
        *error = (failed == 1 ? "cannot read back what was written for " + toWhat + ": " : "cannot write " + toWhat + ": ") +
                 std::strerror(errno);
        return false;
    }
    return true;
}

size_t FileCursor::read(void* to, size_t bytes) {
    // pread leaves the descriptor's own position alone. The end and an error both return 0, with
    // `at` unmoved.
    const ssize_t n = pread(fd, to, bytes, at);
    if (n <= 0) return 0;
    at += n;
    return static_cast<size_t>(n);
}

size_t FileCursor::write(const void* from, size_t bytes) {
    const ssize_t n = pwrite(fd, from, bytes, at);
    if (n <= 0) return 0;
    at += n;
    return static_cast<size_t>(n);
}

bool FileCursor::seek(int64_t offset, int whence) {
    struct stat st;
    // With SEEK_END in a 100-byte file, offset -10 gives 90. A failed fstat gives -1, refused
    // below.
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? at : fstat(fd, &st) == 0 ? st.st_size : -1;
    if (base < 0 || base + offset < 0) return false;
    at = base + offset;
    return true;
}

bool FileCursor::atEnd() const {
    struct stat st;
    // The size is asked anew on each call, since writes can grow the file.
    return fstat(fd, &st) != 0 || at >= st.st_size;
}
