/*
 * Converts between a mono float WAV file on disk and a MonoWav in memory, building the whole file
 * image in one byte vector in both directions. Reading loads the file first, then walks its chunks
 * from offset 12 until the data chunk ends the search. Header fields pass through the
 * little-endian helpers, but samples are copied as raw bytes, so the host must store floats in
 * little-endian order.
 */
#include "wav.h"

#include <cstdio>
#include <cstring>

namespace {

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const unsigned char* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void put32(std::vector<unsigned char>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void put16(std::vector<unsigned char>& b, uint16_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

constexpr uint16_t formatFloat = 3;
constexpr uint16_t formatExtensible = 0xFFFE;

}  // namespace

// On failure out may already hold a new sampleRate, since fmt is stored before data is found. On
// success error is left untouched.
bool wavRead(const std::string& path, MonoWav* out, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = "cannot open " + path;
        return false;
    }
    std::vector<unsigned char> b;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
    std::fclose(f);
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        *error = path + " is not a RIFF/WAVE file";
        return false;
    }
    bool haveFmt = false;
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        const unsigned char* c = b.data() + pos;
        const uint64_t size = le32(c + 4);
        // The 64-bit size keeps this sum from wrapping, even for a declared size of 0xFFFFFFFF.
        if (pos + 8 + size > b.size()) {
            *error = path + ": chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(c, "fmt ", 4) == 0) {
            // The fields read below end at body byte 15, so 16 bytes keep them inside the chunk.
            if (size < 16) {
                *error = path + ": short fmt chunk";
                return false;
            }
            uint16_t tag = le16(c + 8);
            const uint16_t channels = le16(c + 10);
            const uint16_t bits = le16(c + 22);
            // The extensible form carries the real tag in the first two bytes of its sub-format GUID.
            if (tag == formatExtensible && size >= 40) tag = le16(c + 8 + 24);
            if (tag != formatFloat || channels != 1 || bits != 32) {
                *error = path + ": not one channel of 32-bit floats (tag " + std::to_string(tag) + ", " +
                         std::to_string(channels) + " channels, " + std::to_string(bits) + " bits)";
                return false;
            }
            out->sampleRate = le32(c + 12);
            haveFmt = true;
        } else if (std::memcmp(c, "data", 4) == 0) {
            if (!haveFmt) {
                *error = path + ": data before fmt";
                return false;
            }
            // Division drops a trailing partial sample: 10 bytes give 2 floats and 8 bytes copied.
            out->samples.resize(size / 4);
            std::memcpy(out->samples.data(), c + 8, out->samples.size() * 4);
            return true;
        }
        // Chunks start on even offsets, so an odd size has a pad byte: size 5 at 12 moves to 26.
        pos += 8 + size + (size & 1);
    }
    *error = path + ": no data chunk";
    return false;
}

bool wavWrite(const std::string& path, const MonoWav& wav, std::string* error) {
    const uint32_t dataBytes = static_cast<uint32_t>(wav.samples.size() * 4);
    std::vector<unsigned char> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // Counts everything after the first 8 bytes: 100 samples give 36 + 400 = 436 in a 444-byte
    // file.
    put32(b, 4 + 8 + 16 + 8 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, formatFloat);
    put16(b, 1);
    put32(b, wav.sampleRate);
    put32(b, wav.sampleRate * 4);
    put16(b, 4);
    put16(b, 32);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, dataBytes);
    const size_t head = b.size();
    b.resize(head + dataBytes);
    std::memcpy(b.data() + head, wav.samples.data(), dataBytes);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        *error = "cannot create " + path;
        return false;
    }
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose comes first so that the file is closed even after a short write, and its result
    // catches a failed final flush.
    if (std::fclose(f) != 0 || !ok) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}
