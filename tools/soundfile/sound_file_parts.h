// What the parts of the sound files' code (sound_read.cpp, sound_write.cpp,
// sound_metadata.cpp) share among themselves; not for the files' users.
#pragma once

#include <sndfile.h>

#include "soundfile/sound_file.h"

#include <cstdint>
#include <string>
#include <vector>

// Opens libsndfile on a copy of fd (so fd stays the caller's) in mode
// (SFM_READ, SFM_WRITE); null with reason set to libsndfile's or the
// system's reason.
SNDFILE* openChecked(int fd, int mode, SF_INFO* info, std::string* reason);

// Average kb/s of a file of `bytes` bytes holding frames at rate.
double kbpsOf(int64_t bytes, int64_t frames, int rate);

// The size of the file open as fd, 0 when unknown.
int64_t sizeOf(int fd);

// Sets the quality of a lossy file being written: the one asked for, else
// the bitrate kept, else libsndfile's default. False when libsndfile
// refuses it; true for other formats.
bool setQuality(SNDFILE* file, int format, int channels, int rate, const SoundQuality& quality);

// Gives the file being written the tags its format can hold (the others are
// left out); returns the FLAC comments to add once libsndfile is done (the
// comments it does not write and the speaker mask), empty for other formats.
std::vector<std::string> setTags(SNDFILE* file, int format, int channels, const SoundTags& tags);
