// What the module exports to hosts; nothing else is visible. The list is
// exports.map on Linux; macOS and Windows export what is marked here.
#pragma once

#include "vst3/base.h"

#if defined(_WIN32)
#define PHASECURL_EXPORT extern "C" __declspec(dllexport)
#else
#define PHASECURL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The parameter text's number reader (paramTextRead) under the C name that
// hosts look up: it reads a decimal number from the start of zero-terminated
// UTF-16 text into *value and reports nothing. The Linux and macOS modules
// export it, so that a host can read a typed value exactly as the
// controller's getParamValueByString does, without a controller; the Windows
// DLL exports GetPluginFactory alone and keeps it internal, with the same C
// name.
#if defined(_WIN32)
extern "C" void TCharToD(const TChar* text, double* value);
#else
PHASECURL_EXPORT void TCharToD(const TChar* text, double* value);
#endif
