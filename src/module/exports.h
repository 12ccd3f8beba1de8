// What the module exports to hosts; nothing else is visible.
#pragma once

#if defined(_WIN32)
#define PHASECURL_EXPORT extern "C" __declspec(dllexport)
#else
#define PHASECURL_EXPORT extern "C" __attribute__((visibility("default")))
#endif
