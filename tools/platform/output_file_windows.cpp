// OutputFile on Windows: the same rules as output_file_posix.cpp with the
// wide calls. The temporary file is renamed over the final name with
// MoveFileExW (replace-existing, write-through) once _commit has flushed
// it; "-" is standard output switched to binary, an existing named pipe
// (\\.\pipe\NAME) is a stream, and a device (NUL, CON, COM1, ...) or a
// folder is refused. A link is followed to its target. Windows files have
// no mode or owner to keep.
#include "platform/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_windows.h"
#include "platform/stream_spool.h"

namespace {

size_t folderLength(const std::string& path) {
    size_t n = path.size();
    while (n > 0 && !platform::isSeparator(path[n - 1])) --n;
    return n;
}

std::string folderOf(const std::string& path) {
    const size_t n = folderLength(path);
    return n == 0 ? "." : path.substr(0, n == 1 ? 1 : n - 1);
}

std::string baseOf(const std::string& path) {
    return path.substr(folderLength(path));
}

std::string reason() {
    return std::strerror(errno);
}

std::string lastReason() {
    errno = platform::errnoOf(GetLastError());
    return reason();
}

enum class Kind { Missing, File, Folder, CharacterDevice, Device, Pipe };

struct Existing {
    Kind kind = Kind::Missing;
    std::string finalPath;  // of a file, links followed
};

// What path names now, links followed.
Existing existing(const std::string& path) {
    Existing e;
    const std::wstring w = platform::widePath(path);
    if (w.empty()) return e;
    const HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return e;
    const DWORD type = GetFileType(h);
    BY_HANDLE_FILE_INFORMATION info;
    if (type == FILE_TYPE_PIPE) {
        e.kind = Kind::Pipe;
    } else if (type == FILE_TYPE_CHAR) {
        e.kind = Kind::CharacterDevice;
    } else if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) {
        e.kind = Kind::Device;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        e.kind = Kind::Folder;
    } else {
        e.kind = Kind::File;
        e.finalPath = path;
        const DWORD attributes = GetFileAttributesW(w.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            std::vector<wchar_t> buffer(32768);
            const DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (n > 0 && n < buffer.size()) e.finalPath = platform::utf8(buffer.data(), n);
        }
    }
    CloseHandle(h);
    return e;
}

int openWide(const std::string& path, int flags) {
    const std::wstring w = platform::widePath(path);
    if (w.empty()) {
        errno = ENOENT;
        return -1;
    }
    return _wopen(w.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

}  // namespace

bool OutputFile::open(const std::string& path, std::string* error) {
    abandon();
    path_ = path;
    target_ = path;
    warning_.clear();
    const Existing there = path == "-" ? Existing{} : existing(path);
    if (path == "-") {
        std::fflush(stdout);
        if (_setmode(_fileno(stdout), _O_BINARY) < 0) {
            *error = "cannot write to standard output: " + reason();
            return false;
        }
        stream_ = _fileno(stdout);
        ownsStream_ = false;
    } else if (there.kind == Kind::Pipe) {
        stream_ = openWide(path, _O_WRONLY);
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
    if (there.kind == Kind::Folder) {
        *error = path + " is a folder; name the output file";
        return false;
    }
    if (there.kind == Kind::Device || there.kind == Kind::CharacterDevice) {
        *error = path + (there.kind == Kind::CharacterDevice ? " is a character device" : " is a device") +
                 ", not a regular file; name a file, or - for standard output";
        return false;
    }
    if (there.kind == Kind::File) target_ = there.finalPath;

    const std::string folder = folderOf(target_);
    // A name holds at most 255 UTF-16 units, which UTF-8 never undercounts.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string name = platform::joinPath(folder, partialName(baseOf(target_), 255, GetCurrentProcessId()));
        fd_ = openWide(name, _O_RDWR | _O_CREAT | _O_EXCL);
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
        std::string why;
        if (!copyFileTo(fd_, stream_, path_, &why)) return fail(why);
        if (ownsStream_) {
            const int s = stream_;
            stream_ = -1;
            if (_close(s) != 0) return fail("cannot write " + path_ + ": " + reason());
        }
        stream_ = -1;
        _close(fd_);
        fd_ = -1;
        return true;
    }
    if (_commit(fd_) != 0) return fail("cannot write " + path_ + ": " + reason());
    const int fd = fd_;
    fd_ = -1;
    if (_close(fd) != 0) return fail("cannot write " + path_ + ": " + reason());
    // Never rename over something that became a folder or device meanwhile.
    const Kind now = existing(target_).kind;
    if (now != Kind::Missing && now != Kind::File) {
        return fail(path_ + " is " + (now == Kind::Folder ? "a folder" : "a device") +
                    " now; the result was not put there");
    }
    const std::wstring from = platform::widePath(temporary_), to = platform::widePath(target_);
    if (from.empty() || to.empty() ||
        !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail("cannot rename the finished file to " + path_ + ": " + lastReason());
    }
    temporary_.clear();
    return true;
}

void OutputFile::abandon() {
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
    if (stream_ >= 0 && ownsStream_) _close(stream_);
    stream_ = -1;
    ownsStream_ = false;
    if (!temporary_.empty()) platform::removeFile(temporary_);
    temporary_.clear();
}
