// The system calls that OutputFile (output_file.cpp) is written over, one
// implementation per system: output_file_posix.cpp, output_file_windows.cpp.
// Descriptors are the C runtime's; each call that fails leaves errno set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace output_system {

enum class Kind { Missing, File, Folder, Stream, CharacterDevice, BlockDevice, Device, Socket, Link, Other };

struct Existing {
    Kind kind = Kind::Missing;
    // For a file or a name not there yet: the path with the links on its
    // last part followed (the file replaced; the link stays).
    std::string target;
    // A file's owner and mode, to give the new file (where the system
    // has them).
    bool hasMode = false;
    uint32_t uid = 0, gid = 0, mode = 0;
};

// What path names now, links followed; false with error set when a link
// cannot be followed.
bool inspect(const std::string& path, Existing* existing, std::string* error);
// What target itself is now, a link not followed (Missing when gone).
Kind kindNow(const std::string& target);

// Standard output, made ready for binary writing; -1 with errno set.
int standardOutput();
// An existing FIFO (on Windows a named pipe) opened for writing; the wait
// for its reader ends on a stop signal (-1, errno EINTR).
int openStream(const std::string& path);

// The longest name the folder holds, in bytes.
size_t nameLimit(const std::string& folder);
// The length of a name as the system holds it against its limit (bytes;
// on Windows UTF-16 units), and what it counts in ("bytes", "characters").
size_t nameLength(const std::string& name);
const char* nameLengthUnit();
unsigned long long processId();
// A new file at path, open for reading and writing, made only when no
// file of that name exists (EEXIST otherwise).
int createNew(const std::string& path);
// Gives fd the owner and mode of existing; an owner that cannot be kept
// sets warning (and is no failure), a mode that cannot is: false.
bool keepOwnerAndMode(int fd, const Existing& existing, const std::string& path, std::string* warning);
// Flushes fd to the disk (a stream: when it is a file); closes fd.
bool flushToDisk(int fd);
bool flushStream(int fd);
bool closeFile(int fd);
// Renames from over to, replacing it; then makes the new name last (the
// folder flushed where the system needs it).
bool renameOver(const std::string& from, const std::string& to);

}  // namespace output_system
