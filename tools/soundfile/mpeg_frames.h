// What the frame headers of an MP3 (MPEG Layer III) file say of its
// bitrate, which libsndfile does not tell reliably: it reports a file with
// a Xing or Info frame (as LAME and ffmpeg write them, for a constant
// bitrate too) as variable, and gives the length of a file without one as
// an estimate from its size.
#pragma once

struct MpegFrames {
    bool read = false;      // the file's frames were walked to the end (it is Layer III)
    bool constant = false;  // every audio frame has the same bitrate
    int kbps = 0;           // that bitrate, when constant
    bool counted = false;   // a Xing or Info frame states the number of frames
};

// Walks the frame headers of the MP3 file open at fd, without moving fd's
// offset.
MpegFrames mpegFrames(int fd);
