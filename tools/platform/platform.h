// What the tools ask of the operating system, in one set of functions with
// one implementation per system (platform_posix.cpp, platform_windows.cpp;
// what both share in platform.cpp),
// so that the tools' own code is the same source on Linux and Windows.
// Paths and texts are UTF-8 on both: on Windows they are turned into UTF-16
// for the wide system calls, '/' into '\', and a path of 260 characters or
// more gets the "\\?\" prefix that lifts the length limit.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#if !defined(EDQUOT)
// Windows reports a full disk quota as a full disk (ENOSPC) and has no
// EDQUOT: a value of its own that no call there sets keeps the POSIX
// error lists compiling.
#define EDQUOT 10069
#endif

namespace platform {

// Runs body with the command line as UTF-8 (on Windows from the wide
// command line, whatever the console's code page) and the console's output
// set to UTF-8 while it runs; returns body's status.
int runTool(int argc, char** argv, int (*body)(int argc, char** argv));

// The value of an environment variable as UTF-8; false when it is not set.
bool environment(const char* name, std::string* value);

// The full path of the running program ("" when the system does not say).
std::string executablePath();

// Whether c separates folders in a path ('/'; on Windows also '\').
bool isSeparator(char c);
// folder and name joined by the system's separator (one, whatever folder
// ends in; on Windows '/' for a folder written with '/' only).
std::string joinPath(const std::string& folder, const std::string& name);
// How much of path is its root, which no folder name follows: "/" (1), on
// Windows also a drive ("D:" 2, "D:\" 3); 0 for a relative path.
size_t rootLength(const std::string& path);
// The last part of path, after its last separator (and on Windows after a
// drive): "kick.wav" for "D:\Stems\kick.wav" and for "stems/kick.wav".
std::string baseName(const std::string& path);
// The folder that holds path: "." when path names none, the root when the
// file lies in it.
std::string folderOf(const std::string& path);
// Creates folder and the parents it lacks, as mkdir -p does; *made gets the
// folders created, the outermost first. False with error set ("cannot
// create the folder DIR: REASON").
bool makeFolders(const std::string& folder, std::vector<std::string>* made, std::string* error);
// Creates one folder whose parent exists; false with errno set (EEXIST
// when something of that name exists).
bool makeFolder(const std::string& folder);
// Removes folder when it is empty; false with errno set otherwise.
bool removeEmptyFolder(const std::string& folder);

// What separates the folders of a search path such as $VST3_PATH (':';
// on Windows ';', since paths hold drive letters).
char searchPathSeparator();

enum class PathKind { Missing, File, Folder, Other };
// What path names, following links.
PathKind pathKind(const std::string& path);
// Whether both paths name the same existing file.
bool sameFile(const std::string& a, const std::string& b);

// A descriptor open for reading the file at path, binary; -1 with errno set.
// A FIFO's open waits for its writer, and a stop signal ends the wait
// (EINTR).
int openForReading(const std::string& path);
// fd switched back to blocking reads and writes (after an open that was
// made not to wait); -1 with errno set, and fd closed, when it cannot be.
int blockingDescriptor(int fd);
// Waits until fd can be read (or written), or a stop signal came (false
// with errno EINTR); false with errno set on a failure.
bool waitUntilReady(int fd, bool forWriting);
// The C stream of fopen for path (mode as fopen's, always binary on
// Windows); null with errno set.
FILE* openFile(const std::string& path, const char* mode);

// A descriptor of standard input of its own (binary on Windows); -1 with
// errno set.
int standardInput();
// A second descriptor of the file open as fd, its own to close; -1 with
// errno set.
int duplicate(int fd);
// Whether fd is a terminal (a console on Windows).
bool isTerminal(int fd);
// Whether standard output is a terminal (a console on Windows).
bool standardOutputIsTerminal();
// Cuts the file open as fd to size bytes; false with errno set.
bool truncateFile(int fd, int64_t size);
// The size in bytes of the file open as fd, or -1.
int64_t fileSize(int fd);
// Reads up to size bytes of fd at offset without moving its position (as
// pread does); the bytes read, 0 at the end, -1 on an error.
int64_t readAt(int fd, void* to, size_t size, int64_t offset);
// Writes up to size bytes to fd at offset without moving its position (as
// pwrite does); the bytes written, or -1 on an error.
int64_t writeAt(int fd, const void* from, size_t size, int64_t offset);

// The whole file at path; false with errno set.
bool readFile(const std::string& path, std::string* contents);
// Removes the file at path; false with errno set.
bool removeFile(const std::string& path);

// Whether stderr is a console that redraws a line ("\r" and "\033[K"):
// a terminal on Linux, a console window on Windows (where the escape
// sequences are switched on for it).
bool stderrIsConsole();

// The cores this process may run on (its affinity mask, as taskset or a
// container sets it), at least 1: the default number of worker threads.
int usableCores();

}  // namespace platform
