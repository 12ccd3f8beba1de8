// A FLAC file's Vorbis comments, read and added through libFLAC's metadata
// interface: what libsndfile neither reads nor writes in FLAC, the speaker
// layout (WAVEFORMATEXTENSIBLE_CHANNEL_MASK) and tags such as ENCODER.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The comments ("KEY=value") of the FLAC file open at fd, read without
// moving fd's offset; empty when it has none or is no FLAC file. Comments
// that a FLAC file may not hold (no '=', a name that is not printable
// ASCII, a value that is not UTF-8) go to *illegal instead, when given.
std::vector<std::string> flacComments(int fd, std::vector<std::string>* illegal = nullptr);

// Adds comments to the FLAC file open (for reading and writing) at fd,
// after those it holds (a name may come more than once); false with error
// set, naming a comment that a FLAC file may not hold.
bool addFlacComments(int fd, const std::vector<std::string>& comments, std::string* error);

// The WAVE speaker mask of a channel layout (SF_CHANNEL_MAP_* per channel),
// 0 when a channel has no place in it; and the layout of a mask for a
// number of channels, empty when the mask does not name that many.
uint32_t speakerMaskOf(const std::vector<int>& channelMap);
std::vector<int> channelMapOf(uint32_t mask, int channels);
