// The audio processor component.
#pragma once

#include "vst3/base.h"

// Creates a processor and writes the interface pointer that iid asks for.
// kNoInterface for an interface the processor does not offer (nothing
// allocated, output untouched), kOutOfMemory when the block cannot be had.
tresult pluginCreateInstance(const char* iid, void** obj);
