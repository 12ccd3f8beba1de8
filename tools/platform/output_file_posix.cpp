#include "platform/output_file.h"

#include "platform/stream_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string reason() {
    return std::strerror(errno);
}

// What a file is, for a refusal: "a character device".
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a regular file";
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
            *error = "cannot follow the link " + path + ": " + reason();
            return false;
        }
        link[n] = '\0';
        path = link[0] == '/' ? std::string(link) : folderOf(path) + "/" + link;
    }
    *error = "cannot follow the link " + path + ": " + std::strerror(ELOOP);
    return false;
}

bool closeChecked(int fd) {
    return ::close(fd) == 0 || errno == EINTR;
}

}  // namespace

bool OutputFile::open(const std::string& path, std::string* error) {
    abandon();
    path_ = path;
    target_ = path;
    warning_.clear();
    if (path == "-") {
        struct stat st;
        if (fstat(STDOUT_FILENO, &st) != 0) {
            *error = "cannot write to standard output: " + reason();
            return false;
        }
        stream_ = STDOUT_FILENO;
        ownsStream_ = false;
    }
    struct stat existing;
    const bool exists = stream_ < 0 && stat(path.c_str(), &existing) == 0;
    if (exists && S_ISFIFO(existing.st_mode)) {
        stream_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (stream_ < 0) {
            *error = "cannot open " + path + ": " + reason();
            return false;
        }
        ownsStream_ = true;
    }
    if (stream_ >= 0) {
        fd_ = unnamedTemporaryFile(error);
        if (fd_ < 0) {
            abandon();
            return false;
        }
        return true;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        *error = path + " is " + kindOf(existing.st_mode) +
                 (S_ISDIR(existing.st_mode) ? "; name the output file"
                                            : ", not a regular file; name a file, or - for standard output");
        return false;
    }
    if (!followLinks(path, &target_, error)) return false;

    const std::string folder = folderOf(target_);
    long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = 255;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string name =
            folder + "/" + partialName(baseOf(target_), static_cast<size_t>(limit), static_cast<unsigned long long>(getpid()));
        // A new file gets the usual permissions of a new file (0666 less
        // the umask), since the system applies the umask here.
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = name;
        } else if (errno != EEXIST) {
            *error = "cannot create " + path + ": " + reason();
            return false;
        }
    }
    if (fd_ < 0) {
        *error = "cannot create " + path + ": no free temporary name beside it";
        return false;
    }
    if (exists) {
        // The owner first: changing it can clear the set-user-ID bits.
        if ((existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
            fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
            warning_ = path + " belonged to user " + std::to_string(existing.st_uid) + ", group " +
                       std::to_string(existing.st_gid) + "; the new file belongs to you (" + reason() + ")";
        }
        if (fchmod(fd_, existing.st_mode & 07777) != 0) {
            *error = "cannot give " + path + " its mode back: " + reason();
            abandon();
            return false;
        }
    }
    return true;
}

bool OutputFile::commit(std::string* error) {
    if (fd_ < 0) {
        *error = "cannot write " + path_ + ": it is not open";
        return false;
    }
    const auto fail = [&](const std::string& why) {
        *error = why;
        abandon();
        return false;
    };
    if (stream_ >= 0) {
        // The spooled file, from its start, to the stream.
        std::string why;
        if (!copyFileTo(fd_, stream_, path_, &why)) return fail(why);
        struct stat st;
        if (fstat(stream_, &st) == 0 && S_ISREG(st.st_mode) && fsync(stream_) != 0) {
            return fail("cannot write " + path_ + ": " + reason());
        }
        if (ownsStream_) {
            const int s = stream_;
            stream_ = -1;
            if (!closeChecked(s)) return fail("cannot write " + path_ + ": " + reason());
        }
        stream_ = -1;
        ::close(fd_);
        fd_ = -1;
        return true;
    }
    if (fsync(fd_) != 0) return fail("cannot write " + path_ + ": " + reason());
    const int fd = fd_;
    fd_ = -1;
    if (!closeChecked(fd)) return fail("cannot write " + path_ + ": " + reason());
    // Never rename over something that became a non-regular file meanwhile.
    struct stat st;
    if (lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return fail(path_ + " is " + kindOf(st.st_mode) + " now; the result was not put there");
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return fail("cannot rename the finished file to " + path_ + ": " + reason());
    }
    temporary_.clear();
    // The new name itself reaches the disk with the folder.
    const int dir = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}

void OutputFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (stream_ >= 0 && ownsStream_) ::close(stream_);
    stream_ = -1;
    ownsStream_ = false;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}
