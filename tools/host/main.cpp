// phasecurl-host [COMMAND] ARGS...: runs one subcommand; without a known
// command name the arguments go to "info".
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

struct Command {
    const char* name;
    // Gets the arguments after the command name; the result becomes the exit status.
    int (*run)(int argc, char** argv);
    const char* usage;
};

// main compares names exactly, and the usage text lists the commands in this order.
const Command commands[] = {
    {"info", infoCommand, "info BUNDLE_DIR      print the factory and class descriptions"},
    {"render", renderCommand,
     "render BUNDLE_DIR IN.wav OUT.wav [--cutoff HZ] [--q Q] [--block N] [--automate]\n"
     "                       process a mono float WAV file through the bundle"},
    {"measure", measureCommand,
     "measure BUNDLE_DIR [--cutoff HZ] [--q Q] [--rate HZ] [--svg FILE] [--csv FILE]\n"
     "                       the filter's phase and group delay against the analytic allpass"},
};

void printUsage(FILE* out) {
    std::fprintf(out, "usage: phasecurl-host [COMMAND] ARGS...\ncommands (default info):\n");
    for (const Command& c : commands) std::fprintf(out, "  %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        printUsage(stdout);
        return 0;
    }
    for (const Command& c : commands) {
        // For "render A B" argc is 4, so the command sees argc 2 and A as argv[0].
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    }
    // No name matched, so argv[1] is already an argument for info and only the program name is
    // dropped.
    return infoCommand(argc - 1, argv + 1);
}
