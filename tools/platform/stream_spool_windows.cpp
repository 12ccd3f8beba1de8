// The stream spool on Windows: the unnamed temporary file is a file in the
// user's temporary folder that the system removes when it is closed
// (_O_TEMPORARY); descriptors are the C runtime's, in binary mode.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_windows.h"
#include "platform/stream_spool.h"

namespace {

// The process id keeps two running processes apart, the atomic counter keeps calls and threads
// within one process apart, and the tick count helps against a name left by an earlier process
// with the same id.
std::string spoolName() {
    static std::atomic<unsigned> counter{0};
    return ".phasecurl-spool-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(GetTickCount64());
}

}  // namespace

int unnamedTemporaryFile(std::string* error) {
    std::vector<wchar_t> folder(MAX_PATH + 1);
    const DWORD n = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    // GetTempPathW gives 0 on failure and the needed size when the buffer is too short, so only a
    // length below the buffer's size is a usable path; otherwise the current folder is used.
    const std::string dir = n > 0 && n < folder.size() ? platform::utf8(folder.data(), n) : ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = platform::widePath(platform::joinPath(dir, spoolName()));
        const int fd = _wopen(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_TEMPORARY | _O_SHORT_LIVED | _O_BINARY |
                                                _O_NOINHERIT,
                              _S_IREAD | _S_IWRITE);
        if (fd >= 0) return fd;
        // Only a name already in use is worth another try, since spoolName gives a new one each
        // time.
        if (errno != EEXIST) break;
    }
    *error = "cannot create a temporary file in " + dir + ": " + std::strerror(errno);
    return -1;
}

bool seekable(int fd) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK && _lseeki64(fd, 0, SEEK_CUR) >= 0;
}

int64_t readSome(int fd, void* to, size_t size) {
    // The cap of 1 GiB keeps the count within the int that _read returns; a larger request comes
    // back short.
    return _read(fd, to, size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size));
}

int64_t writeSome(int fd, const void* from, size_t size) {
    const int n = _write(fd, from, size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size));
    // Zero bytes written becomes an error, as a loop retrying short writes would otherwise make no
    // progress.
    if (n == 0) errno = ENOSPC;
    return n == 0 ? -1 : n;
}

bool seekToStart(int fd) {
    return _lseeki64(fd, 0, SEEK_SET) == 0;
}

void closeDescriptor(int fd) {
    _close(fd);
}
