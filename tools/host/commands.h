// The commands of phasecurl-host. Each takes the arguments after its own
// name and returns the process exit status (exitDone, exitFailure or
// exitUsage of options.h); each has a usage text that its --help prints.
#pragma once

// info BUNDLE_DIR: the factory and every class description as a host reads them.
int infoCommand(int argc, char** argv);
extern const char infoUsage[];

// render [BUNDLE_DIR] IN OUT [options]: sound files through the bundle's
// processor, one instance per channel, as a host drives it.
int renderCommand(int argc, char** argv);
extern const char renderUsage[];

// moduleinfo BUNDLE [--output FILE]: the description that hosts read from the
// bundle's Contents/Resources/moduleinfo.json, from the factory's answers.
int moduleinfoCommand(int argc, char** argv);
extern const char moduleinfoUsage[];

// measure [BUNDLE_DIR] [options]: the processor's impulse response against
// the analytic allpass, as a table, a plot and a CSV file.
int measureCommand(int argc, char** argv);
extern const char measureUsage[];

// suggest peak|align [BUNDLE_DIR] [REF] IN [options]: the settings that lower IN's peak or line it up with REF.
int suggestCommand(int argc, char** argv);
extern const char suggestUsage[];
