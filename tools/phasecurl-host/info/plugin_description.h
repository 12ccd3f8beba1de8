// What the info command shows of a running instance of the plug-in: its
// parameters as the controller describes and maps them, its buses and
// their speaker arrangements, and the latency and tail the processor
// reports once set up.
#pragma once

#include <string>

#include "shared/plugin_instance.h"

// Prints the description to standard output; the instance is set up and
// activated for the latency and tail (at sampleRate), and deactivated
// again. False with the failing call in error.
bool printPluginDescription(PluginInstance& instance, double sampleRate, std::string* error);
