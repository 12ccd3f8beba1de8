// What OutputFile does the same way on every system: the temporary name
// beside the output, writing, and a whole file in one call.
#include "platform/output_file.h"

#include "platform/stream_spool.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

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

bool OutputFile::write(const void* data, size_t size, std::string* error) {
    if (!writeAll(fd_, data, size)) {
        *error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool writeWholeFile(const std::string& path, const std::string& contents, std::string* error) {
    OutputFile out;
    return out.open(path, error) && out.write(contents.data(), contents.size(), error) && out.commit(error);
}
