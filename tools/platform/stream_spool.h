// Streams held in an unnamed temporary file, for the libraries that need to
// seek in a file (a FLAC read from a pipe, a WAV written to one), and a
// cursor for libraries that read such files through callbacks. The copies
// and the spool are written once (stream_spool.cpp) over a few system
// calls per system (stream_spool_posix.cpp, stream_spool_windows.cpp, and
// platform.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An unnamed temporary file in $TMPDIR (or /tmp), open for reading and
// writing, gone once closed. -1 with error set when none can be made.
int unnamedTemporaryFile(std::string* error);

// True when fd can be read or written at any place (a regular file).
bool seekable(int fd);

// Copies what is left to read of fd into an unnamed temporary file and
// returns that file's descriptor, at its start; -1 with error set ("cannot
// read WHAT: REASON", "interrupted while reading WHAT"). A stop signal ends
// the copy. fd itself is left open.
int spoolToTemporaryFile(int fd, const std::string& what, std::string* error);

// Writes all of data to fd, retrying short writes; false with errno set.
bool writeAll(int fd, const void* data, size_t size);

// Copies the whole of from (from its start) to to; false with error set.
bool copyFileTo(int from, int to, const std::string& toWhat, std::string* error);

// What the copies above are made of: copies what is left of from to to (0 when done, else 1 for a failed read or 2 for a failed
// write, with errno set, or 3 when a stop signal ended it); moves fd to
// its start; closes fd.
int copyRest(int from, int to);
// One read or write of up to size bytes (a stop signal ends a blocked one:
// -1 with errno EINTR); the bytes moved, 0 at the end, -1 on an error.
int64_t readSome(int fd, void* to, size_t size);
int64_t writeSome(int fd, const void* from, size_t size);
bool seekToStart(int fd);
void closeDescriptor(int fd);

// A place in a file that reads and writes there (pread, pwrite) without
// moving the descriptor's own offset: for libraries that read a file
// through callbacks while libsndfile holds the descriptor.
struct FileCursor {
    int fd;
    int64_t at = 0;
    // Bytes read or written, 0 at the end or on failure.
    size_t read(void* to, size_t bytes);
    size_t write(const void* from, size_t bytes);
    // SEEK_SET, SEEK_CUR or SEEK_END; false for a place before the start.
    bool seek(int64_t offset, int whence);
    bool atEnd() const;
};
