// The format render writes, as sox chooses it: --format when given, else
// the input's when OUT's name fits it (or has no known extension), else the
// format OUT's extension names, at the input's sample type where that format
// holds it: out.flac from a 24-bit WAV is flac-24, from a float one flac-24,
// from an MP3 flac-16.
#pragma once

#include <string>

// The libsndfile format for OUT; *fromName is set when OUT's extension
// chose it. When OUT's extension fits no format the input's is given, which
// the output check then refuses as not fitting the name.
int renderOutputFormat(const std::string& out, int inputFormat, int asked, bool* fromName);
