// The module's resource directories and the entry/exit counting around them.
#pragma once

#include <cstdint>

// Module-wide state: successful entries not yet matched by an exit, and the
// two directory strings held while refs > 0.
extern int32_t refs;
extern char* bindir;
extern char* datadir;

// Allocating formatted print; null when the memory cannot be had.
char* x_asprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Derives the directory of the module file and the bundle's Resources
// directory from the module's absolute path, cutting at the separator sep.
// Takes nothing over from path (it is modified in place). Returns false,
// holding nothing, when the path has fewer than two separators or memory runs
// out.
bool moduleDirsFromPath(char* path, char sep, char** outBindir, char** outDatadir);

#if !defined(_WIN32)
// The shared entry and exit of the Linux and macOS modules.
bool vstEnter();
bool vstExit();
#endif
