// The subcommands of phasecurl-host. Each takes the arguments after its own
// name and returns the process exit status.
#pragma once

// info BUNDLE: the factory and every class description as a host reads them.
int infoCommand(int argc, char** argv);
