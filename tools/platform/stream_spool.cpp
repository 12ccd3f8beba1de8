/*
 * Copies streams between descriptors in chunks, so that input which cannot be rewound can be
 * spooled to a temporary file and read from its start, and a finished file can be sent on to a
 * stream. Both directions run through copyRest, whose result code picks the error message. The
 * waits before each transfer let a stop signal end a copy. FileCursor reads and writes at a
 * position of its own.
 */
#include "platform/stream_spool.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/stop_signals.h"

// On success the caller owns the returned descriptor, rewound to the first byte; on failure the
// spool is closed here.
int spoolToTemporaryFile(int fd, const std::string& what, std::string* error) {
    const int spool = unnamedTemporaryFile(error);
    if (spool < 0) return -1;
    const int failed = copyRest(fd, spool);
    if (failed == 3) {
        *error = "interrupted while reading " + what;
        closeDescriptor(spool);
        return -1;
    }
    if (failed != 0 || !seekToStart(spool)) {
        *error = (failed == 2 ? "cannot hold " + what + " in a temporary file: " : "cannot read " + what + ": ") +
                 std::strerror(errno);
        // Closing comes after the message is built, since it may change errno.
        closeDescriptor(spool);
        return -1;
    }
    return spool;
}

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // A pipe's reader may be slow or gone: the wait ends on a stop.
        if (!platform::waitUntilReady(fd, true)) return false;
        // A write may take only part: 4096 of 65536 bytes leaves 61440 for the next round.
        const int64_t n = writeSome(fd, p, size);
        if (n < 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Returns 0 at the end of input, 1 when reading failed, 2 when writing failed and 3 when
// interrupted; callers read errno after 1 or 2.
int copyRest(int from, int to) {
    char buffer[65536];
    for (;;) {
        // An endless pipe or a silent FIFO is read until a stop signal.
        if (!platform::waitUntilReady(from, false)) return errno == EINTR ? 3 : 1;
        const int64_t n = readSome(from, buffer, sizeof buffer);
        if (n < 0) return errno == EINTR && stopRequested() ? 3 : 1;
        if (n == 0) return 0;
        if (!writeAll(to, buffer, static_cast<size_t>(n))) return errno == EINTR && stopRequested() ? 3 : 2;
    }
}

bool copyFileTo(int from, int to, const std::string& toWhat, std::string* error) {
    if (!seekToStart(from)) {
        *error = "cannot read back what was written for " + toWhat + ": " + std::strerror(errno);
        return false;
    }
    const int failed = copyRest(from, to);
    if (failed == 3) {
        *error = "interrupted while writing " + toWhat;
        return false;
    }
    if (failed != 0) {
        *error = (failed == 1 ? "cannot read back what was written for " + toWhat + ": " : "cannot write " + toWhat + ": ") +
                 std::strerror(errno);
        return false;
    }
    return true;
}

size_t FileCursor::read(void* to, size_t bytes) {
    const int64_t n = platform::readAt(fd, to, bytes, at);
    if (n <= 0) return 0;
    at += n;
    return static_cast<size_t>(n);
}

size_t FileCursor::write(const void* from, size_t bytes) {
    const int64_t n = platform::writeAt(fd, from, bytes, at);
    if (n <= 0) return 0;
    at += n;
    return static_cast<size_t>(n);
}

// A target before the start is refused and leaves the position alone: from 100, SEEK_CUR with -120
// gives -20. One past the end is accepted.
bool FileCursor::seek(int64_t offset, int whence) {
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? at : platform::fileSize(fd);
    if (base < 0 || base + offset < 0) return false;
    at = base + offset;
    return true;
}

bool FileCursor::atEnd() const {
    const int64_t size = platform::fileSize(fd);
    // An unknown size counts as the end.
    return size < 0 || at >= size;
}
