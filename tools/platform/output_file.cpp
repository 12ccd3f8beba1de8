// OutputFile's algorithm, the same on every system: the temporary name
// beside the output, checked writes, the commit with its last checks, and
// the abandon; written over the few calls of output_file_system.h.
#include "platform/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/output_file_system.h"
#include "platform/platform.h"
#include "platform/stop_signals.h"
#include "platform/stream_spool.h"

using output_system::Kind;

namespace {

std::string reason() {
    return std::strerror(errno);
}

// What a file is, for a refusal: "a character device".
const char* kindText(Kind kind) {
    switch (kind) {
        case Kind::Folder: return "a folder";
        case Kind::CharacterDevice: return "a character device";
        case Kind::BlockDevice: return "a block device";
        case Kind::Device: return "a device";
        case Kind::Socket: return "a socket";
        case Kind::Stream: return "a FIFO";
        case Kind::Link: return "a symbolic link";
        default: return "not a regular file";
    }
}

}  // namespace

OutputFile::~OutputFile() {
    abandon();
}

std::string OutputFile::partialName(const std::string& base, size_t nameLimit, unsigned long long processId) {
    static std::atomic<unsigned long long> counter{std::random_device{}()};
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string suffixHead = ".partial-";
    const size_t extra = 1 + suffixHead.size() + 6;
    // The longest start of base that fits and does not end inside a UTF-8
    // sequence.
    size_t end = base.size();
    const size_t room = nameLimit > extra ? nameLimit - extra : 1;
    if (end > room) {
        end = room;
        while (end > 0 && (static_cast<unsigned char>(base[end]) & 0xC0) == 0x80) --end;
    }
    unsigned long long x = counter.fetch_add(0x9E3779B97F4A7C15ULL) ^ processId;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 29;
    std::string name = "." + base.substr(0, end) + suffixHead;
    for (int i = 0; i < 6; ++i, x /= 62) name += letters[x % 62];
    return name;
}

bool OutputFile::open(const std::string& path, std::string* error) {
    abandon();
    path_ = path;
    target_ = path;
    warning_.clear();
    leftBehind_.clear();
    output_system::Existing there;
    if (path == "-") {
        stream_ = output_system::standardOutput();
        if (stream_ < 0) {
            *error = "cannot write to standard output: " + reason();
            return false;
        }
        ownsStream_ = false;
    } else {
        if (!output_system::inspect(path, &there, error)) return false;
        if (there.kind == Kind::Stream) {
            stream_ = output_system::openStream(path);
            if (stream_ < 0) {
                *error = errno == EINTR && stopRequested() ? "interrupted while waiting for " + path + "'s reader"
                                                             : "cannot open " + path + ": " + reason();
                return false;
            }
            ownsStream_ = true;
        }
    }
    if (stream_ >= 0) {
        // Streamed: written to an unnamed temporary file, copied at commit.
        fd_ = unnamedTemporaryFile(error);
        if (fd_ < 0) {
            abandon();
            return false;
        }
        return true;
    }
    if (there.kind != Kind::Missing && there.kind != Kind::File) {
        *error = path + " is " + kindText(there.kind) +
                 (there.kind == Kind::Folder ? "; name the output file"
                                             : ", not a regular file; name a file, or - for standard output");
        return false;
    }
    target_ = there.target;
    const std::string folder = platform::folderOf(target_);
    const size_t limit = output_system::nameLimit(folder);
    // A name the folder cannot hold fails now, not at the rename after the
    // whole file is written.
    if (output_system::nameLength(platform::baseName(target_)) > limit) {
        *error = "cannot create " + path + ": its name is too long; the folder takes names of up to " +
                 std::to_string(limit) + " " + output_system::nameLengthUnit();
        return false;
    }
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string name = platform::joinPath(
            folder, partialName(platform::baseName(target_), limit, output_system::processId()));
        // Registered before it exists, so that no moment passes where a
        // second stop signal would leave it.
        removal_ = armRemoval(name, false);
        fd_ = output_system::createNew(name);
        if (fd_ >= 0) {
            temporary_ = name;
            break;
        }
        const int why = errno;
        disarmRemoval(removal_);
        removal_ = -1;
        if (why != EEXIST) {
            errno = why;
            *error = "cannot create " + path + ": " + reason();
            return false;
        }
    }
    if (fd_ < 0) {
        *error = "cannot create " + path + ": no free temporary name beside it";
        return false;
    }
    if (there.kind == Kind::File && !output_system::keepOwnerAndMode(fd_, there, path, &warning_)) {
        *error = "cannot give " + path + " its mode back: " + reason();
        abandon();
        return false;
    }
    return true;
}

bool OutputFile::write(const void* data, size_t size, std::string* error) {
    if (!writeAll(fd_, data, size)) {
        *error = errno == EINTR && stopRequested() ? "interrupted; " + path_ + " was not written"
                                                   : "cannot write " + path_ + ": " + reason();
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string* error) {
    OutputFile* one[] = {this};
    return commitTogether(one, 1, error);
}

bool OutputFile::prepareCommit(std::string* error) {
    if (fd_ < 0) {
        *error = "cannot write " + path_ + ": it is not open";
        return false;
    }
    if (stream_ >= 0) {
        if (stopRequested()) {
            *error = "interrupted; " + path_ + " was not written";
            return false;
        }
        // The spooled file, from its start, to the stream.
        if (!copyFileTo(fd_, stream_, path_, error)) return false;
        if (!output_system::flushStream(stream_)) {
            *error = "cannot write " + path_ + ": " + reason();
            return false;
        }
        if (ownsStream_) {
            const int s = stream_;
            stream_ = -1;
            if (!output_system::closeFile(s)) {
                *error = "cannot write " + path_ + ": " + reason();
                return false;
            }
        }
        stream_ = -1;
        output_system::closeFile(fd_);
        fd_ = -1;
        // A stream holds what it was sent: committed.
        endCommit(-1, true, path_);
        return true;
    }
    if (!output_system::flushToDisk(fd_)) {
        *error = "cannot write " + path_ + ": " + reason();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (!output_system::closeFile(fd)) {
        *error = "cannot write " + path_ + ": " + reason();
        return false;
    }
    // Never rename over something that became a non-regular file meanwhile.
    const Kind now = output_system::kindNow(target_);
    if (now != Kind::Missing && now != Kind::File) {
        *error = path_ + " is " + kindText(now) + " now; the result was not put there";
        return false;
    }
    return true;
}

bool commitTogether(OutputFile* const* files, size_t count, std::string* error) {
    // Each failure leaves none of them in place (but a stream already sent).
    const auto fail = [&](const std::string& why) {
        std::string left;
        for (size_t i = 0; i < count; ++i) {
            files[i]->abandon();
            if (!files[i]->leftBehind_.empty()) left += "; " + files[i]->leftBehind_;
        }
        *error = why + left;
        return false;
    };
    std::string why;
    for (size_t i = 0; i < count; ++i) {
        if (!files[i]->prepareCommit(&why)) return fail(why);
    }
    std::string names;
    size_t renamed = 0;
    for (size_t i = 0; i < count; ++i) {
        if (files[i]->temporary_.empty()) continue;
        names += (renamed == 0 ? "" : " and ") + files[i]->path_;
        ++renamed;
    }
    if (renamed == 0) return true;
    const std::string interrupted = "interrupted; " + names + (renamed == 1 ? " was" : " were") + " not written";
    // The last look at the stop flag and the renames it allows are one
    // step for the signals: a stop seen here leaves the old outputs, one
    // that comes later finds every new output complete. The slots are taken
    // out of a second signal's clean-up first, and given back with the
    // outputs counted, so that it waits for the renames and reports them.
    const StopSignalsHeld held;
    if (stopRequested()) return fail(interrupted);
    size_t begun = 0;
    for (; begun < count; ++begun) {
        if (!files[begun]->temporary_.empty() && !beginCommit(files[begun]->removal_)) break;
    }
    if (begun < count) {
        for (size_t i = 0; i < begun; ++i) endCommit(files[i]->removal_, false, files[i]->path_);
        return fail(interrupted);
    }
    std::string done;
    size_t inPlace = 0;
    for (size_t i = 0; i < count; ++i) {
        OutputFile& f = *files[i];
        if (f.temporary_.empty()) continue;
        if (!output_system::renameOver(f.temporary_, f.target_)) {
            why = "cannot rename the finished file to " + f.path_ + ": " + reason();
            for (size_t j = i; j < count; ++j) endCommit(files[j]->removal_, false, files[j]->path_);
            // What was renamed before stays: it is complete, and said so.
            return fail(why + (done.empty() ? "" : "; " + done + (inPlace == 1 ? " was" : " were") + " written"));
        }
        f.temporary_.clear();
        endCommit(f.removal_, true, f.path_);
        f.removal_ = -1;
        done += (done.empty() ? "" : " and ") + f.path_;
        ++inPlace;
    }
    return true;
}

void OutputFile::abandon() {
    if (fd_ >= 0) output_system::closeFile(fd_);
    fd_ = -1;
    if (stream_ >= 0 && ownsStream_) output_system::closeFile(stream_);
    stream_ = -1;
    ownsStream_ = false;
    if (!temporary_.empty() && !platform::removeFile(temporary_) && errno != ENOENT) {
        // What is left says so: a folder that forbids removing (an
        // append-only one) keeps the temporary file.
        leftBehind_ = temporary_ + " is left behind: " + reason();
    }
    temporary_.clear();
    disarmRemoval(removal_);
    removal_ = -1;
}

bool writeWholeFile(const std::string& path, const std::string& contents, std::string* error) {
    OutputFile out;
    if (out.open(path, error) && out.write(contents.data(), contents.size(), error) && out.commit(error)) return true;
    if (!out.leftBehind().empty() && error->find(out.leftBehind()) == std::string::npos) {
        *error += "; " + out.leftBehind();
    }
    return false;
}
