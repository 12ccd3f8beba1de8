// OutputFile: the one way the tools write a file, so that a result is
// either complete or not there at all, whatever the output path names.
//
// - A new or existing regular file is written under a temporary name in
//   the same folder (".NAME.partial-XXXXXX", NAME shortened where needed
//   to stay within the folder's name limit). commit() flushes it to disk,
//   closes it, checks each step, and only then renames it over the final
//   name; a failure or a writer dropped without commit() removes it.
// - An existing output keeps its mode and, where the system lets us, its
//   owner; when the owner cannot be kept, warning() says so.
// - A symbolic link is followed to its target: the target is replaced, the
//   link stays.
// - "-" is standard output, and an existing FIFO is a stream too. The
//   file is written to an unnamed temporary file first (so that formats
//   whose header is completed at the end can be streamed), and commit()
//   copies it to the stream; nothing is renamed.
// - Anything else that exists and is not a regular file (a device, a
//   socket, a folder) is refused, and nothing is ever renamed over it,
//   also when the output path became one between open() and commit().
// - A stop signal seen before the rename fails commit() ("interrupted"),
//   and the old output stays; the temporary file is registered with the
//   stop signals, so that a second signal removes it too, and the rename
//   and its bookkeeping are one step for that signal's clean-up.
// - Several files are committed together (commitTogether): every check
//   first, then one look at the stop flag and the renames, with the
//   signals held off across them, so a stop keeps either every old output
//   or every new one.
//
// The algorithm is written once (output_file.cpp) over the system calls of
// output_file_system.h (output_file_posix.cpp, output_file_windows.cpp).
#pragma once

#include <cstddef>
#include <string>

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Abandons the file when it was not committed.
    ~OutputFile();

    // Opens path for writing as described above; on failure error says
    // why ("cannot create PATH: REASON", "PATH is a character device, ...").
    bool open(const std::string& path, std::string* error);
    // Writes all of data (retrying short writes); false with error set.
    bool write(const void* data, size_t size, std::string* error);
    // Flushes to disk, closes, and (for a regular file) renames into place.
    bool commit(std::string* error);
    // Closes, and removes the temporary file; a stream is left as it is.
    void abandon();

    // The descriptor to write to, for libraries that write by themselves:
    // a file open for reading and writing, seekable, so that what was
    // written can be read back through it before commit().
    int descriptor() const { return fd_; }
    // True for "-" and FIFOs.
    bool isStream() const { return stream_ >= 0; }
    const std::string& path() const { return path_; }
    // Set by open() when an existing file's owner could not be kept.
    const std::string& warning() const { return warning_; }
    // Set by abandon() when the temporary file could not be removed (a
    // folder that forbids it, as an append-only one): what is left and why.
    const std::string& leftBehind() const { return leftBehind_; }

private:
    friend bool commitTogether(OutputFile* const* files, size_t count, std::string* error);
    // Every step of commit() before the rename: flushed, closed and checked
    // (a stream: sent); false with error set, the file not yet abandoned.
    bool prepareCommit(std::string* error);

    // ".NAME.partial-XXXXXX" for base, with a fresh random XXXXXX mixed
    // with processId, NAME shortened (never inside a UTF-8 sequence) so
    // that the whole stays within nameLimit bytes.
    static std::string partialName(const std::string& base, size_t nameLimit, unsigned long long processId);

    int fd_ = -1;
    int stream_ = -1;  // the stream's descriptor, or -1
    bool ownsStream_ = false;
    std::string path_;       // as given
    std::string target_;     // after following links
    std::string temporary_;  // empty for streams and once committed
    std::string warning_;
    std::string leftBehind_;
    int removal_ = -1;  // the temporary file's slot with the stop signals
};

// Commits count files as one: each is made ready (commit()'s checks),
// then all are renamed into place after one look at the stop flag, with
// the stop signals held off. On failure every file not yet in place is
// abandoned, and error says which were (a rename that fails after another
// one succeeded: "...; a.svg was written").
bool commitTogether(OutputFile* const* files, size_t count, std::string* error);

// Writes contents as the whole file at path through an OutputFile; false
// with error set, and then nothing is left behind.
bool writeWholeFile(const std::string& path, const std::string& contents, std::string* error);
