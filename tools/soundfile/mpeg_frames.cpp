#include "soundfile/mpeg_frames.h"

#include "platform/platform.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Bytes of the file at fd read through a window, so that walking from
// header to header is not one system call each.
class Bytes {
public:
    explicit Bytes(int fd) : fd_(fd), window_(1 << 16) {}

    // The n bytes at offset into out; false past the end or on a failed read.
    bool at(int64_t offset, unsigned char* out, size_t n) {
        if (offset < start_ || offset + static_cast<int64_t>(n) > start_ + static_cast<int64_t>(held_)) {
            const int64_t got = platform::readAt(fd_, window_.data(), window_.size(), offset);
            if (got <= 0) return false;
            start_ = offset;
            held_ = static_cast<size_t>(got);
            if (held_ < n) return false;
        }
        std::memcpy(out, window_.data() + (offset - start_), n);
        return true;
    }

private:
    int fd_;
    std::vector<unsigned char> window_;
    int64_t start_ = 0;
    size_t held_ = 0;
};

// kb/s of each bitrate index of Layer III: MPEG-1, and MPEG-2 and 2.5.
const int bitratesV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
const int bitratesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
// Hz of each rate index: MPEG-1, 2, 2.5.
const int ratesOf[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

struct Header {
    int kbps;
    int length;       // bytes of the frame, header included
    int sideInfo;     // bytes of side information after the header
};

// The Layer III frame header in h, or false.
bool headerOf(const unsigned char h[4], Header* out) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    const int version = (h[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    const int layer = (h[1] >> 1) & 3;    // 1: III
    const int bitrate = h[2] >> 4, rate = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
    const bool mono = (h[3] >> 6) == 3;
    if (version == 1 || layer != 1 || bitrate == 0 || bitrate == 15 || rate == 3) return false;
    const bool v1 = version == 3;
    const int hz = ratesOf[v1 ? 0 : version == 2 ? 1 : 2][rate];
    out->kbps = (v1 ? bitratesV1 : bitratesV2)[bitrate];
    out->length = (v1 ? 144000 : 72000) * out->kbps / hz + padding;
    out->sideInfo = v1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    return true;
}

}  // namespace

MpegFrames mpegFrames(int fd) {
    MpegFrames f;
    Bytes bytes(fd);
    unsigned char h[10];
    int64_t at = 0;
    // An ID3v2 tag first: its size in 7-bit bytes, a footer after it when flagged.
    if (bytes.at(0, h, 10) && std::memcmp(h, "ID3", 3) == 0) {
        at = 10 + ((h[6] & 0x7F) << 21 | (h[7] & 0x7F) << 14 | (h[8] & 0x7F) << 7 | (h[9] & 0x7F));
        if (h[5] & 0x10) at += 10;
    }
    int kbps = -1;
    bool first = true, constant = true;
    for (Header header{}; bytes.at(at, h, 4) && headerOf(h, &header); at += header.length, first = false) {
        // The first frame may be a Xing or Info frame: no sound, a count.
        unsigned char tag[8];
        if (first && bytes.at(at + 4 + header.sideInfo, tag, 8) &&
            (std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0)) {
            f.counted = (tag[7] & 1) != 0;
            continue;
        }
        if (kbps >= 0 && header.kbps != kbps) constant = false;
        kbps = header.kbps;
    }
    // The walk ends at the last frame, or at the ID3v1 tag after it.
    unsigned char tail[3];
    const int64_t size = platform::fileSize(fd);
    f.read = kbps > 0 && (at == size || (at + 128 == size && bytes.at(at, tail, 3) && std::memcmp(tail, "TAG", 3) == 0));
    f.constant = f.read && constant;
    f.kbps = f.constant ? kbps : 0;
    return f;
}
