// Reading a host stream that should hold a component state: shared by the
// processor's setState and the controller's setComponentState.
#pragma once

#include <cstdint>

#include "vst3/host.h"

// The bytes of a stream that its readers use: the two floats of the state.
constexpr int32_t stateHeadSize = 8;
// The longest stream that is read through; a stream claiming more is refused
// without a byte read. Far above any state this module writes, so that every
// stream a host can plausibly hand over is judged by what it holds.
constexpr int64_t stateReadLimit = int64_t{1} << 20;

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
