// Reading a whole host stream into memory: shared by the processor's setState
// and the controller's setComponentState.
#pragma once

#include <cstdint>

#include "vst3/host.h"

// Reads the whole stream from its start into a new heap buffer (free it with
// free). Returns 0 on success, -1 on failure. A stream of length 0 or less
// succeeds with a null buffer and that length; on failure no buffer is held.
int stateRead(IBStream* stream, uint8_t** buffer, int64_t* length);
