// The commands of phasecurl-host. Each takes the arguments after its own
// name and returns the process exit status (exitDone, exitFailure or
// exitUsage of options.h); each has a usage text, made from the table of its options, that its
// --help prints.
#pragma once

#include <string>

#include "vst3/factory.h"

// info [BUNDLE_DIR]: what a user looks for in a bundle: where it is, its
// moduleinfo.json, the factory and class records, the parameters, buses,
// latency and tail.
int infoCommand(int argc, char** argv);
std::string infoUsage();

// render [BUNDLE_DIR] IN OUT [options]: sound files through the bundle's
// processor, one instance per channel, as a host drives it.
int renderCommand(int argc, char** argv);
std::string renderUsage();

// moduleinfo BUNDLE [--output FILE]: the description that hosts read from the
// bundle's Contents/Resources/moduleinfo.json, from the factory's answers.
int moduleinfoCommand(int argc, char** argv);
std::string moduleinfoUsage();
// The text of that file for the loaded bundle at bundleDir.
bool moduleinfoText(const std::string& bundleDir, IPluginFactory3* factory, std::string* text, std::string* error);

// measure [BUNDLE_DIR] [options]: the processor's impulse response against
// the analytic allpass, as a table, a plot and a CSV file.
int measureCommand(int argc, char** argv);
std::string measureUsage();

// suggest peak|align [BUNDLE_DIR] [REF] IN [options]: the settings that lower IN's peak or line it up with REF.
int suggestCommand(int argc, char** argv);
std::string suggestUsage();

// preset [BUNDLE_DIR] write NAME | show FILE: VST 3 presets of the plug-in.
int presetCommand(int argc, char** argv);
std::string presetUsage();
