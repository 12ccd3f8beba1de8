// Mono 32-bit float WAV files: the format of the test signals and of the
// files a host bounces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MonoWav {
    uint32_t sampleRate = 0;
    std::vector<float> samples;
};

// Reads a RIFF/WAVE file holding one channel of IEEE 32-bit floats (plain
// or extensible format tag). Chunks other than "fmt " and "data" are
// skipped. Returns false and sets error for anything else.
bool wavRead(const std::string& path, MonoWav* out, std::string* error);

// Writes a plain WAVE file: "fmt " (format 3, one channel, 32 bits) and "data".
bool wavWrite(const std::string& path, const MonoWav& wav, std::string* error);
