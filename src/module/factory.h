// The module's static plug-in factory.
#pragma once

#include "vst3/factory.h"

extern IPluginFactory3 factory;
extern const IPluginFactory3Vtbl factoryVtbl;

// UTF-16 texts of the class descriptions: the text, then zero units to 64.
extern const char16 dataProductNameW[64];
extern const char16 dataVST3ControllerNameW[64];
extern const char16 dataProductVersionW[64];
extern const char16 dataVST3SDKVersionW[64];
