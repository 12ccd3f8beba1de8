/*
 * Puts the platform functions on Win32 and the C runtime, with UTF-8 on the callers' side and
 * UTF-16 on the system's. Paths given by callers pass through widePath, whose empty result means
 * the path cannot be used; functions that report through errno turn that into ENOENT. Failures of
 * Win32 calls go through errnoOf, so shared code such as makeFolders can test the same errno
 * values on both systems. pathKind and sameFile look at files through openForQuery, while readAt
 * and writeAt share transferAt and differ only in the call they hand it.
 */
#include "platform/platform.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "vst3host/text.h"
#include "platform/platform_windows.h"
#include "platform/stop_signals.h"

namespace platform {

namespace {

// 0 while there is nothing to restore; runTool sets it only after the code page has really been
// changed.
UINT consoleOutputBefore = 0;

void restoreConsoleOutput() {
    if (consoleOutputBefore != 0) SetConsoleOutputCP(consoleOutputBefore);
}

// A handle for asking about the file or folder at path without reading it
// (devices and pipes open too, so that they can be told apart).
HANDLE openForQuery(const std::string& path) {
    const std::wstring w = widePath(path);
    if (w.empty()) return INVALID_HANDLE_VALUE;
    // Access 0 asks for attributes only, and sharing everything keeps the open from clashing with
    // other users of the file. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened at
    // all.
    return CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::string utf8(const wchar_t* text, size_t units) {
    return host::fieldText16(reinterpret_cast<const char16*>(text), units);
}

// Callers must test for an empty result, which stands for an empty path or one that does not
// convert to UTF-16. When the full form of a long path cannot be had, the unprefixed path is
// returned and the system call itself reports the trouble.
std::wstring widePath(const std::string& path) {
    std::u16string u;
    if (path.empty() || !host::utf8ToUtf16(path, &u)) return std::wstring();
    std::wstring w(u.begin(), u.end());
    for (wchar_t& c : w) {
        if (c == L'/') c = L'\\';
    }
    // Folders are limited to MAX_PATH less 12 (room for an 8.3 name), files
    // to MAX_PATH; a longer path goes through the prefix, which needs the
    // absolute form (GetFullPathNameW also resolves "." and "..").
    constexpr size_t limit = MAX_PATH - 12;
    // With MAX_PATH at 260 the limit is 248: a path of 247 units goes out as it is, one of 248
    // gets the prefix. A path that already has the prefix must not get it twice.
    if (w.size() < limit || w.compare(0, 4, L"\\\\?\\") == 0) return w;
    const DWORD need = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (need == 0) return w;
    std::vector<wchar_t> full(need);
    const DWORD got = GetFullPathNameW(w.c_str(), need, full.data(), nullptr);
    // The first call counts the terminating zero and the second does not, so a result that fits is
    // below need. A larger one means the full path grew between the calls, for instance with a new
    // current folder.
    if (got == 0 || got >= need) return w;
    const std::wstring absolute(full.data(), got);
    // A network path has its own prefix, in place of its two leading backslashes: \\server\share\a
    // becomes \\?\UNC\server\share\a.
    if (absolute.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + absolute.substr(2);
    return L"\\\\?\\" + absolute;
}

// Several codes share one errno, and those not listed become EIO. Pass it GetLastError() straight
// after the failed call, before another call can replace the code.
int errnoOf(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_DIRECTORY: return ENOTDIR;
        default: return EIO;
    }
}

// The given arguments are ignored, since they come in the process's code page and may have lost
// characters; the wide command line is split anew.
int runTool(int, char**, int (*body)(int argc, char** argv)) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return body(0, nullptr);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(utf8(wide[i], wcslen(wide[i])));
    LocalFree(wide);
    std::vector<char*> argv;
    // The pointers are taken only once args is complete: adding to it could move the strings and
    // leave earlier pointers dangling. args also has to outlive the call of body.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The console shows what the tool prints as UTF-8 (file names in any
    // script); its code page is given back when the tool ends.
    const UINT before = GetConsoleOutputCP();
    if (before != 0 && before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        consoleOutputBefore = before;
        // Registered with atexit, so the code page is restored when body calls exit as well as
        // when it returns.
        std::atexit(restoreConsoleOutput);
    }
    return body(count, argv.data());
}

bool environment(const char* name, std::string* value) {
    std::u16string n;
    if (!host::utf8ToUtf16(name, &n)) return false;
    const std::wstring wn(n.begin(), n.end());
    const wchar_t* v = _wgetenv(wn.c_str());
    if (v == nullptr) return false;
    *value = utf8(v, wcslen(v));
    return true;
}

std::string executablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return "";
        // A name that does not fit is cut and n equals the buffer's size, so only a smaller n
        // proves it whole. Otherwise the buffer doubles, from 260 to 520 and on.
        if (n < buffer.size()) {
            std::wstring path(buffer.data(), n);
            if (path.compare(0, 4, L"\\\\?\\") == 0) path.erase(0, 4);
            return utf8(path.c_str(), path.size());
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || isSeparator(folder.back())) return folder + name;
    // The separator the folder is written with: '\\', or '/' for a folder
    // written with '/' only (both name the same path).
    const bool slashes = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
    // "D:/Stems" gives "D:/Stems/kick.wav"; "Stems", with no separator, and "D:/a\b", with both,
    // are continued with a backslash.
    return folder + (slashes ? '/' : '\\') + name;
}

size_t rootLength(const std::string& path) {
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    // "D:\Stems" gives 3 and "D:Stems" gives 2, so folderOf keeps the separator after a drive
    // where there is one and adds none where there is not.
    if (drive) return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
    return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

bool makeFolder(const std::string& folder) {
    const std::wstring w = widePath(folder);
    if (w.empty()) {
        errno = ENOENT;
        return false;
    }
    if (CreateDirectoryW(w.c_str(), nullptr)) return true;
    errno = errnoOf(GetLastError());
    return false;
}

bool removeEmptyFolder(const std::string& folder) {
    const std::wstring w = widePath(folder);
    if (w.empty()) {
        errno = ENOENT;
        return false;
    }
    if (RemoveDirectoryW(w.c_str())) return true;
    errno = errnoOf(GetLastError());
    return false;
}

char searchPathSeparator() {
    return ';';
}

PathKind pathKind(const std::string& path) {
    const HANDLE h = openForQuery(path);
    if (h == INVALID_HANDLE_VALUE) return PathKind::Missing;
    PathKind kind = PathKind::Other;
    BY_HANDLE_FILE_INFORMATION info;
    // Pipes and character devices stay Other, as does a disk handle whose information cannot be
    // read.
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)) {
        kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
    }
    CloseHandle(h);
    return kind;
}

bool sameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    bool same = false;
    const HANDLE ha = openForQuery(a);
    if (ha == INVALID_HANDLE_VALUE) return false;
    const HANDLE hb = openForQuery(b);
    if (hb != INVALID_HANDLE_VALUE) {
        // The index is unique only within its volume, so the serial number is compared too. Both
        // handles stay open until then, because an index is dependable only while its file is
        // open.
        same = GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib) &&
               ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
               ia.nFileIndexLow == ib.nFileIndexLow;
        CloseHandle(hb);
    }
    CloseHandle(ha);
    return same;
}

int openForReading(const std::string& path) {
    const std::wstring w = widePath(path);
    if (w.empty()) {
        errno = ENOENT;
        return -1;
    }
    return _wopen(w.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

// A wait on Windows ends as the stop flag says; the console's events reach
// the tool on a thread of their own and end no call.
bool waitUntilReady(int, bool) {
    // Returns at once in either case; the read or write that follows does the waiting.
    if (!stopRequested()) return true;
    errno = EINTR;
    return false;
}

int blockingDescriptor(int fd) {
    // The opens here never ask for a non-waiting mode, so there is nothing to switch back.
    return fd;
}

FILE* openFile(const std::string& path, const char* mode) {
    const std::wstring w = widePath(path);
    if (w.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    std::wstring m;
    for (const char* p = mode; *p != '\0'; ++p) m += static_cast<wchar_t>(*p);
    // Text mode would change line ends and stop reading at Ctrl-Z; "r" becomes "rb" and "w+"
    // becomes "w+b".
    if (m.find(L'b') == std::wstring::npos) m += L'b';
    return _wfopen(w.c_str(), m.c_str());
}

int standardInput() {
    const int fd = _dup(_fileno(stdin));
    if (fd >= 0) _setmode(fd, _O_BINARY);
    return fd;
}

int duplicate(int fd) {
    return _dup(fd);
}

bool isTerminal(int fd) {
    return _isatty(fd) != 0;
}

bool standardOutputIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

bool truncateFile(int fd, int64_t size) {
    return _chsize_s(fd, size) == 0;
}

int64_t fileSize(int fd) {
    return _filelengthi64(fd);
}

// One ReadFile or WriteFile (as transfer) of at most 1 GiB at offset of
// fd; the bytes moved, or -1 with the system's code in *code (left as it
// is when fd has no handle: _get_osfhandle has set errno then). A transfer
// at a given place moves a synchronous handle's own position: it is put
// back, as pread and pwrite leave it.
template <typename Transfer>
int64_t transferAt(int fd, size_t size, int64_t offset, DWORD* code, Transfer transfer) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // *code is still the caller's ERROR_SUCCESS here, which tells readAt and writeAt to leave
    // errno alone.
    if (h == INVALID_HANDLE_VALUE) return -1;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    // The offset is split in two halves: 5 GiB, 0x140000000, gives Offset 0x40000000 and
    // OffsetHigh 1.
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD moved = 0;
    // A request for 3 GiB moves at most 1 GiB, so callers must go by the returned count and ask
    // again for the rest.
    const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    const int64_t position = _lseeki64(fd, 0, SEEK_CUR);
    const BOOL ok = transfer(h, want, &moved, &at);
    *code = GetLastError();
    // The error code is taken before this seek, which could replace it. A descriptor that cannot
    // seek gave -1 above and has no position to restore.
    if (position >= 0) _lseeki64(fd, position, SEEK_SET);
    return ok ? static_cast<int64_t>(moved) : -1;
}

int64_t readAt(int fd, void* to, size_t size, int64_t offset) {
    DWORD code = ERROR_SUCCESS;
    const int64_t n = transferAt(fd, size, offset, &code, [to](HANDLE h, DWORD want, DWORD* got, OVERLAPPED* at) {
        return ReadFile(h, to, want, got, at);
    });
    // The count is tested first, since after a success the code may be left over from an earlier
    // call.
    if (n >= 0 || code == ERROR_SUCCESS) return n;
    // With an offset given, ReadFile fails at the end of the file instead of reading 0 bytes;
    // pread's 0 is put in its place.
    if (code == ERROR_HANDLE_EOF) return 0;
    errno = errnoOf(code);
    return -1;
}

int64_t writeAt(int fd, const void* from, size_t size, int64_t offset) {
    DWORD code = ERROR_SUCCESS;
    const int64_t n = transferAt(fd, size, offset, &code, [from](HANDLE h, DWORD want, DWORD* put, OVERLAPPED* at) {
        return WriteFile(h, from, want, put, at);
    });
    if (n >= 0 || code == ERROR_SUCCESS) return n;
    errno = errnoOf(code);
    return -1;
}

bool removeFile(const std::string& path) {
    const std::wstring w = widePath(path);
    if (w.empty()) {
        errno = ENOENT;
        return false;
    }
    if (DeleteFileW(w.c_str())) return true;
    errno = errnoOf(GetLastError());
    return false;
}

bool stderrIsConsole() {
    const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, so redirected output is never taken for a
    // console. The handle is null when the process has no standard error.
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
    // The other mode bits are kept. A console that refuses the flag counts as none, so that escape
    // sequences do not show up as text.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int usableCores() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int n = 0;
        // Each step clears the lowest set bit, so the loop runs once per core: 1011 becomes 1010,
        // 1000, then 0, which makes 3.
        for (; process != 0; process &= process - 1) ++n;
        return n;
    }
    // Reached also with a mask of 0, which the system gives for a process with threads in several
    // processor groups.
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

}  // namespace platform
