// OutputFile's system calls on Windows, with the wide calls. The temporary
// file is renamed over the final name with MoveFileExW (replace-existing,
// write-through) once _commit has flushed it; "-" is standard output
// switched to binary, an existing named pipe (\\.\pipe\NAME) is a stream,
// and a device (NUL, CON, COM1, ...) or a folder is refused. A link is
// followed to its target. Windows files have no mode or owner to keep.
#include "platform/output_file_system.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_windows.h"

namespace output_system {

namespace {

// What path names now, links followed; a file's final path in *finalPath.
Kind existingKind(const std::string& path, std::string* finalPath) {
    const std::wstring w = platform::widePath(path);
    if (w.empty()) return Kind::Missing;
    const HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Kind::Missing;
    const DWORD type = GetFileType(h);
    BY_HANDLE_FILE_INFORMATION info;
    Kind kind = Kind::File;
    if (type == FILE_TYPE_PIPE) {
        kind = Kind::Stream;
    } else if (type == FILE_TYPE_CHAR) {
        kind = Kind::CharacterDevice;
    } else if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) {
        kind = Kind::Device;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        kind = Kind::Folder;
    } else if (finalPath != nullptr) {
        const DWORD attributes = GetFileAttributesW(w.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            std::vector<wchar_t> buffer(32768);
            const DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (n > 0 && n < buffer.size()) *finalPath = platform::utf8(buffer.data(), n);
        }
    }
    CloseHandle(h);
    return kind;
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

bool inspect(const std::string& path, Existing* existing, std::string*) {
    existing->target = path;
    existing->kind = existingKind(path, &existing->target);
    return true;
}

Kind kindNow(const std::string& target) {
    return existingKind(target, nullptr);
}

int standardOutput() {
    std::fflush(stdout);
    return _setmode(_fileno(stdout), _O_BINARY) < 0 ? -1 : _fileno(stdout);
}

int openStream(const std::string& path) {
    return openWide(path, _O_WRONLY);
}

size_t nameLimit(const std::string&) {
    // A name holds at most 255 UTF-16 units, which UTF-8 never undercounts.
    return 255;
}

size_t nameLength(const std::string& name) {
    // One unit for each UTF-8 sequence, two for a four-byte one.
    size_t units = 0;
    for (const unsigned char c : name) units += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
    return units;
}

const char* nameLengthUnit() {
    return "characters";
}

unsigned long long processId() {
    return GetCurrentProcessId();
}

int createNew(const std::string& path) {
    return openWide(path, _O_RDWR | _O_CREAT | _O_EXCL);
}

bool keepOwnerAndMode(int, const Existing&, const std::string&, std::string*) {
    return true;
}

bool flushToDisk(int fd) {
    return _commit(fd) == 0;
}

bool flushStream(int) {
    return true;
}

bool closeFile(int fd) {
    return _close(fd) == 0;
}

bool renameOver(const std::string& from, const std::string& to) {
    const std::wstring f = platform::widePath(from), t = platform::widePath(to);
    if (f.empty() || t.empty()) {
        errno = ENOENT;
        return false;
    }
    if (MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    errno = platform::errnoOf(GetLastError());
    return false;
}

}  // namespace output_system
