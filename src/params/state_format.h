// The component state: its bytes, how they are read from a host stream, and
// which lengths each component takes. The processor writes and loads it; the
// host hands the same bytes to the edit controller, which shows the values.
// Both read and decode through here, so the layout has one owner. Pure and
// without state; any thread may use it.
#pragma once

#include <cstdint>

#include "params/params.h"
#include "vst3/host.h"

// The layout: the plain values of the parameterInData rows in row order
// (Cutoff, then Q), each an IEEE 754 single, little-endian; no header,
// version or checksum. The defaults are the bytes 00 00 7A 44 00 00 00 3F.
constexpr int32_t stateSize = 4 * paramCount;
static_assert(stateSize == 8, "the state is two floats");

// The bytes of a stream that its readers use: the two floats of the state.
constexpr int32_t stateHeadSize = stateSize;
// The longest stream that is read through; a stream claiming more is refused
// without a byte read. Far above any state this module writes, so that every
// stream a host can plausibly hand over is judged by what it holds.
constexpr int64_t stateReadLimit = int64_t{1} << 20;

// The lengths each component takes, side by side. The processor decides
// whether a stream is its state at all: a stream of any other length is some
// other data (another plug-in's, or one cut short or run on), and loading its
// first bytes as values would put a wrong setting into the filter, so it
// takes exactly stateSize bytes and refuses the rest. The controller only
// shows what the processor holds: it takes the first stateSize bytes of a
// stream at least that long, so that a state with bytes appended after the
// two floats still shows its values instead of the defaults.
inline bool stateLengthFitsProcessor(int64_t length) {
    return length == stateSize;
}
inline bool stateLengthFitsController(int64_t length) {
    return length >= stateSize;
}

// Writes the plain values of the rows (as the processor holds them, already
// rounded and clamped) into the state's bytes.
void stateEncode(const float plain[paramCount], uint8_t bytes[stateSize]);

// The values a state stores, by row: each float widened to double and passed
// through its row's paramRoundAndClamp, so that a reader clamps again
// whatever the writer was. Returns false, writing nothing, when either float
// is a NaN; so a refused state changes nothing for the caller.
bool stateDecode(const uint8_t bytes[stateSize], double plain[paramCount]);

// Reads the whole stream from its start, as long as its length is at most
// stateReadLimit: its first bytes (up to stateHeadSize) into head, the rest in
// fixed-size pieces that are checked and dropped. Nothing is allocated, so a
// stream's length claim costs no memory. head is zeroed first, so bytes that
// a read reports without writing them read as zero.
//
// Returns 0 on success with *length the stream's length; a length of 0 or
// less succeeds with nothing read. Returns -1 when a seek or tell fails, when
// a read's count differs from what was asked, or when the length is above
// stateReadLimit.
int stateRead(IBStream* stream, uint8_t head[stateHeadSize], int64_t* length);
