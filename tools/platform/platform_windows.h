// What the Windows implementations of the tools' system calls share
// (platform_windows.cpp and the other *_windows.cpp files).
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// path (UTF-8) as the wide calls take it: UTF-16 with '\' separators, and
// beyond the length limit absolute with the "\\?\" prefix; "" when path is
// empty or not valid UTF-8.
std::wstring widePath(const std::string& path);

// UTF-16 text as UTF-8.
std::string utf8(const wchar_t* text, size_t units);

// The errno value that says what a Windows error code says, for messages
// made with strerror as on Linux.
int errnoOf(DWORD code);

}  // namespace platform
