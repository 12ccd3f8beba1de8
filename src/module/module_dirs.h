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

// Counts one entry. The first (refs at 0) asks modulePath for the module's
// absolute path (a block from malloc, or null when it cannot be had; freed
// here) and holds the directories derived from it; a later one only counts.
// Returns false, counting nothing, when the first entry finds no path or no
// memory.
bool moduleDirsEnter(char* (*modulePath)(), char sep);

// Counts one exit; the one that brings refs back to 0 frees the directories.
// Returns whether entries remain. An exit without an entry takes refs below 0
// and frees nothing.
bool moduleDirsExit();

#if !defined(_WIN32)
// The shared entry and exit of the Linux and macOS modules.
bool vstEnter();
bool vstExit();
#endif
