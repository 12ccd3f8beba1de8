// The edit controller.
#pragma once

#include "vst3/base.h"

// Creates a controller and writes the interface pointer that iid asks for.
// kNoInterface for an interface not accepted here (nothing allocated, output
// untouched), kOutOfMemory when the block cannot be had.
tresult controllerCreateInstance(const char* iid, void** obj);
