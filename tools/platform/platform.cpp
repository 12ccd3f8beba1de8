// What the platform functions do the same way on every system, on top of
// the system calls in platform_posix.cpp and platform_windows.cpp.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace platform {

bool readFile(const std::string& path, std::string* contents) {
    FILE* f = openFile(path, "rb");
    if (f == nullptr) return false;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    const int readErrno = errno;
    std::fclose(f);
    if (failed) {
        errno = readErrno != 0 ? readErrno : EIO;
        return false;
    }
    *contents = std::move(text);
    return true;
}

std::string baseName(const std::string& path) {
    size_t start = path.size();
    while (start > rootLength(path) && !isSeparator(path[start - 1])) --start;
    return path.substr(start);
}

std::string folderOf(const std::string& path) {
    const size_t root = rootLength(path);
    size_t end = path.size();
    while (end > root && !isSeparator(path[end - 1])) --end;
    // The separators between the folder and the name go, the root's stay.
    while (end > root && isSeparator(path[end - 1])) --end;
    if (end == 0) return ".";
    return path.substr(0, end);
}

bool makeFolders(const std::string& folder, std::vector<std::string>* made, std::string* error) {
    std::string trimmed = folder;
    while (trimmed.size() > rootLength(trimmed) && trimmed.size() > 1 && isSeparator(trimmed.back())) {
        trimmed.pop_back();
    }
    // The missing folders, from the given one outwards.
    std::vector<std::string> missing;
    std::string p = trimmed;
    for (; p.size() > rootLength(p) && pathKind(p) == PathKind::Missing; p = folderOf(p)) {
        missing.push_back(p);
        if (folderOf(p) == p || folderOf(p) == ".") break;
    }
    // The nearest part that exists must be a folder (every system says so
    // in its own words, or not at all: ENOTDIR here).
    const PathKind nearest = pathKind(p);
    if (nearest != PathKind::Missing && nearest != PathKind::Folder) {
        *error = "cannot create the folder " + folder + ": " + std::strerror(ENOTDIR);
        return false;
    }
    for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
        if (makeFolder(*p)) {
            made->push_back(*p);
        } else if (errno != EEXIST || pathKind(*p) != PathKind::Folder) {
            *error = "cannot create the folder " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    if (pathKind(trimmed) != PathKind::Folder) {
        *error = "cannot create the folder " + folder + ": " + std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

}  // namespace platform
