// The bundle a command works on, opened the way every command opens it: the
// bundle named on the command line or else the first found in the usual
// places, its module loaded and entered, and a probe instance of the plug-in
// whose controller describes the parameters.
#pragma once

#include <string>

#include "shared/bundle_find.h"
#include "vst3host/module.h"
#include "shared/plugin_instance.h"

struct LoadedBundle {
    BundleCandidate bundle;  // the path, and where it was found
    host::Module module;
    PluginInstance probe;    // declared after module: closed before it

    // named is "" to search; false with why in error, and nothing held.
    bool open(const std::string& named, std::string* error);
};
