/*
 * Puts the platform functions on POSIX calls, mostly one call each, whose errno is left for the
 * caller to read. The part that can wait runs through three functions: openForReading opens
 * without blocking, waitUntilReady polls a FIFO beside the stop signals' descriptor, and
 * blockingDescriptor then restores ordinary blocking reads. Where a failure also closes the
 * descriptor, errno is saved first, because close may overwrite it. Reads and writes at an offset
 * start again when a signal interrupts them.
 */
#include "platform/platform.h"

#include "platform/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

namespace platform {

int runTool(int argc, char** argv, int (*body)(int argc, char** argv)) {
    return body(argc, argv);
}

bool environment(const char* name, std::string* value) {
    const char* v = std::getenv(name);
    if (v == nullptr) return false;
    *value = v;
    return true;
}

std::string executablePath() {
    char self[PATH_MAX];
    // readlink adds no terminating zero, so one byte of the buffer is held back for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    return self;
}

bool isSeparator(char c) {
    return c == '/';
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || isSeparator(folder.back())) return folder + name;
    return folder + '/' + name;
}

// folderOf stops trimming at this length: for "/a" the root is 1, so the folder comes out as "/"
// and not as an empty string.
size_t rootLength(const std::string& path) {
    return !path.empty() && path[0] == '/' ? 1 : 0;
}

bool makeFolder(const std::string& folder) {
    return ::mkdir(folder.c_str(), 0777) == 0;
}

bool removeEmptyFolder(const std::string& folder) {
    return ::rmdir(folder.c_str()) == 0;
}

char searchPathSeparator() {
    return ':';
}

PathKind pathKind(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return PathKind::Missing;
    if (S_ISREG(st.st_mode)) return PathKind::File;
    if (S_ISDIR(st.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    // The inode number alone is not enough, since two file systems can use the same one. Hard
    // links to one file count as the same file.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int openForReading(const std::string& path) {
    // Without waiting: a FIFO's open would wait for its writer where no
    // stop signal can end it. Its wait is made here, beside the stop
    // signals' wake-up, and the descriptor then blocks as usual.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
        // Readable once a writer has written or has come and gone.
        if (!waitUntilReady(fd, false)) {
            const int why = errno;
            ::close(fd);
            errno = why;
            return -1;
        }
    }
    return blockingDescriptor(fd);
}

// Takes over fd: on failure it is already closed, so the caller must not close it again. The flags
// are read first because F_SETFL replaces the whole set, and only O_NONBLOCK is to go.
int blockingDescriptor(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

bool waitUntilReady(int fd, bool forWriting) {
    const int wake = stopWaitDescriptor();
    for (;;) {
        if (stopRequested()) {
            errno = EINTR;
            return false;
        }
        struct pollfd watched[2] = {{fd, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0}, {wake, POLLIN, 0}};
        // Without a wake descriptor only fd is watched. When wake alone is ready, the loop goes
        // round and stopRequested decides.
        const int n = poll(watched, wake >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // Any event counts, a hang-up or an error too: the read or write that follows then reports
        // it.
        if (watched[0].revents != 0) return true;
    }
}

FILE* openFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

int standardInput() {
    return dup(STDIN_FILENO);
}

int duplicate(int fd) {
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool isTerminal(int fd) {
    return isatty(fd) != 0;
}

bool standardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

bool truncateFile(int fd, int64_t size) {
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

int64_t fileSize(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t readAt(int fd, void* to, size_t size, int64_t offset) {
    for (;;) {
        const ssize_t n = pread(fd, to, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // The count may be less than size; only an interrupted call is repeated, not a short one.
        return n;
    }
}

int64_t writeAt(int fd, const void* from, size_t size, int64_t offset) {
    for (;;) {
        const ssize_t n = pwrite(fd, from, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool stderrIsConsole() {
    return isatty(STDERR_FILENO) != 0;
}

int usableCores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the system's mask is larger than cpu_set_t; the count then comes from
    // hardware_concurrency, which may itself be 0 for unknown.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace platform
