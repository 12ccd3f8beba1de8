// OutputFile's system calls on Linux and other POSIX systems.
#include "platform/output_file_system.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/stop_signals.h"

namespace output_system {

namespace {

Kind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return Kind::File;
    if (S_ISDIR(mode)) return Kind::Folder;
    if (S_ISCHR(mode)) return Kind::CharacterDevice;
    if (S_ISBLK(mode)) return Kind::BlockDevice;
    if (S_ISSOCK(mode)) return Kind::Socket;
    if (S_ISFIFO(mode)) return Kind::Stream;
    if (S_ISLNK(mode)) return Kind::Link;
    return Kind::Other;
}

// path with every symbolic link on its last part followed, the target
// named even when it does not exist yet (a dangling link).
bool followLinks(std::string path, std::string* target, std::string* error) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = path;
            return true;
        }
        char link[4096];
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0) {
            *error = "cannot follow the link " + path + ": " + std::strerror(errno);
            return false;
        }
        link[n] = '\0';
        path = link[0] == '/' ? std::string(link) : platform::joinPath(platform::folderOf(path), link);
    }
    *error = "cannot follow the link " + path + ": " + std::strerror(ELOOP);
    return false;
}

}  // namespace

bool inspect(const std::string& path, Existing* existing, std::string* error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        existing->kind = Kind::Missing;
    } else {
        existing->kind = kindOf(st.st_mode);
        existing->hasMode = true;
        existing->uid = st.st_uid;
        existing->gid = st.st_gid;
        existing->mode = st.st_mode & 07777;
    }
    if (existing->kind != Kind::Missing && existing->kind != Kind::File) return true;
    return followLinks(path, &existing->target, error);
}

Kind kindNow(const std::string& target) {
    struct stat st;
    return lstat(target.c_str(), &st) == 0 ? kindOf(st.st_mode) : Kind::Missing;
}

int standardOutput() {
    struct stat st;
    return fstat(STDOUT_FILENO, &st) == 0 ? STDOUT_FILENO : -1;
}

int openStream(const std::string& path) {
    // Without a reader, a FIFO's open for writing fails at once (ENXIO)
    // when it is not made to wait: it is tried again until a reader comes
    // or a stop signal ends the wait.
    const int wake = stopWaitDescriptor();
    for (;;) {
        if (stopRequested()) {
            errno = EINTR;
            return -1;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) return platform::blockingDescriptor(fd);
        if (errno != ENXIO) return -1;
        struct pollfd watched = {wake, POLLIN, 0};
        poll(&watched, wake >= 0 ? 1 : 0, 20);
    }
}

size_t nameLimit(const std::string& folder) {
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : 255;
}

size_t nameLength(const std::string& name) {
    return name.size();
}

const char* nameLengthUnit() {
    return "bytes";
}

unsigned long long processId() {
    return static_cast<unsigned long long>(getpid());
}

int createNew(const std::string& path) {
    // A new file gets the usual permissions of a new file (0666 less the
    // umask), since the system applies the umask here.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool keepOwnerAndMode(int fd, const Existing& existing, const std::string& path, std::string* warning) {
    // The owner first: changing it can clear the set-user-ID bits.
    if ((existing.uid != geteuid() || existing.gid != getegid()) && fchown(fd, existing.uid, existing.gid) != 0) {
        *warning = path + " belonged to user " + std::to_string(existing.uid) + ", group " +
                   std::to_string(existing.gid) + "; the new file belongs to you (" + std::strerror(errno) + ")";
    }
    return fchmod(fd, static_cast<mode_t>(existing.mode)) == 0;
}

bool flushToDisk(int fd) {
    return fsync(fd) == 0;
}

bool flushStream(int fd) {
    struct stat st;
    return !(fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) || fsync(fd) == 0;
}

bool closeFile(int fd) {
    return ::close(fd) == 0 || errno == EINTR;
}

bool renameOver(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    // The new name itself reaches the disk with the folder.
    const int dir = ::open(platform::folderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace output_system
