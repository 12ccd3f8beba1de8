#include "render/output_format.h"

#include <vector>

#include "soundfile/sound_file.h"

namespace {

// Bits of an integer sample type, 0 for the others.
int integerBits(int sub) {
    switch (sub) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_PCM_32: return 32;
        default: return 0;
    }
}

}  // namespace

int renderOutputFormat(const std::string& out, int inputFormat, int asked, bool* fromName) {
    *fromName = false;
    if (asked != 0) return asked;
    if (out == "-" || soundExtensionFits(out, inputFormat)) return inputFormat;
    std::vector<int> fitting;
    for (const std::string& name : soundFormatsFitting(out)) fitting.push_back(soundFormatByName(name));
    if (fitting.empty()) return inputFormat;
    *fromName = true;
    const int sub = inputFormat & SF_FORMAT_SUBMASK;
    const int bits = integerBits(sub);
    // The input's own sample type (8-bit ones are alike, signed or not).
    for (int f : fitting) {
        const int s = f & SF_FORMAT_SUBMASK;
        if (s == sub || (bits == 8 && integerBits(s) == 8)) return f;
    }
    // Float input into float, else into the widest integers; wider integers
    // into the widest; anything else (8-bit, lossy) into 16 bits.
    int widest = 0, sixteen = 0, floating = 0;
    for (int f : fitting) {
        const int s = f & SF_FORMAT_SUBMASK;
        if (s == SF_FORMAT_FLOAT && floating == 0) floating = f;
        if (s == SF_FORMAT_PCM_16 && sixteen == 0) sixteen = f;
        if (integerBits(s) > integerBits(widest & SF_FORMAT_SUBMASK)) widest = f;
    }
    if (soundFormatIsFloat(inputFormat) && floating != 0) return floating;
    if ((soundFormatIsFloat(inputFormat) || bits > 16) && widest != 0) return widest;
    if (sixteen != 0) return sixteen;
    return fitting.front();
}
