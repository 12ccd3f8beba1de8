// The subcommands of phasecurl-host. Each takes the arguments after its own
// name and returns the process exit status.
#pragma once

// info BUNDLE: the factory and every class description as a host reads them.
int infoCommand(int argc, char** argv);

// render BUNDLE IN.wav OUT.wav [options]: the bundle's processor and controller
// driven through a mono float WAV file as a host drives them.
int renderCommand(int argc, char** argv);

// measure BUNDLE [options]: the processor's impulse response against the
// analytic allpass, as a table, a plot and a CSV file.
int measureCommand(int argc, char** argv);
