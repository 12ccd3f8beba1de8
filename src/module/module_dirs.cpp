/*
 * Derives two directory strings from the module file's path on the first entry and keeps them
 * until the last exit. moduleDirsEnter and moduleDirsExit share refs and both pointers;
 * moduleDirsFromPath does the cutting and sets its outputs only once both strings exist.
 */
#include "module/module_dirs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int32_t refs = 0;
char* bindir = nullptr;
char* datadir = nullptr;

char* x_asprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    // The measuring pass reads a copy, because args cannot be used again after vsnprintf has
    // walked it.
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 0) {
        va_end(args);
        return nullptr;
    }
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (text != nullptr) std::vsnprintf(text, static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    return text;
}

bool moduleDirsFromPath(char* path, char sep, char** outBindir, char** outDatadir) {
    char* cut = std::strrchr(path, sep);
    if (cut == nullptr) return false;
    *cut = '\0';
    char* second = std::strrchr(path, sep);
    if (second == nullptr) return false;
    const size_t len = std::strlen(path);
    char* dir = static_cast<char*>(std::malloc(len + 1));
    if (dir == nullptr) return false;
    // Copied before the second cut shortens path: /p/Contents/bin/x.so gives /p/Contents/bin here
    // and /p/Contents/Resources below.
    std::memcpy(dir, path, len + 1);
    *second = '\0';
    char* data = sep == '\\' ? x_asprintf("%s%s", path, "\\Resources") : x_asprintf("%s/Resources", path);
    if (data == nullptr) {
        std::free(dir);
        return false;
    }
    *outBindir = dir;
    *outDatadir = data;
    return true;
}

bool moduleDirsEnter(char* (*modulePath)(), char sep) {
    if (refs != 0) {
        ++refs;
        return true;
    }
    char* path = modulePath();
    if (path == nullptr) return false;
    const bool ok = moduleDirsFromPath(path, sep, &bindir, &datadir);
    // Both results are blocks of their own, so path goes on success and failure alike.
    std::free(path);
    if (!ok) return false;
    refs = 1;
    return true;
}

bool moduleDirsExit() {
    --refs;
    if (refs != 0) return true;
    std::free(bindir);
    std::free(datadir);
    bindir = nullptr;
    datadir = nullptr;
    return false;
}
