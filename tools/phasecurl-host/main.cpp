// phasecurl-host COMMAND ARGS...: runs one command. "help [COMMAND]" and
// "COMMAND --help" print usage; anything that is not a command name prints
// the usage and loads nothing. A first argument naming a bundle
// (NAME.vst3) is taken as "info NAME.vst3". "--version" (alone or after a
// command) prints the version. Whatever the command, a failure to write
// standard output turns its exit status into a failure.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shared/bundle_find.h"
#include "commands.h"
#include "common/options.h"
#include "platform/platform.h"
#include "common/tool_exit.h"

namespace {

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    std::string (*usage)();
    const char* summary;
};

const Command commands[] = {
    {"render", renderCommand, renderUsage, "run sound files through the plug-in as a host does"},
    {"measure", measureCommand, measureUsage, "the filter's phase and group delay against the analytic allpass"},
    {"suggest", suggestCommand, suggestUsage, "find the Cutoff and Q that lower a file's peak or line up two files"},
    {"preset", presetCommand, presetUsage, "write a VST 3 preset of given settings, or show one"},
    {"info", infoCommand, infoUsage, "where a bundle is, its factory, classes, parameters, buses, latency and tail"},
    {"moduleinfo", moduleinfoCommand, moduleinfoUsage, "write the moduleinfo.json that hosts read from a bundle"},
};

const Command* findCommand(const char* name) {
    for (const Command& c : commands) {
        if (std::strcmp(name, c.name) == 0) return &c;
    }
    return nullptr;
}

// The commands, and what the tool takes besides them, as rows of help.
std::string usageText() {
    std::vector<OptionSpec> rows;
    for (const Command& c : commands) rows.push_back({c.name, OptionSpec::Operand, "", c.summary});
    rows.push_back({"help", OptionSpec::Operand, "", "print a command's usage (also: phasecurl-host COMMAND --help)"});
    rows.push_back({"--version", OptionSpec::Flag, "", "print the version (also: phasecurl-host COMMAND --version)"});
    return std::string("usage: phasecurl-host COMMAND ARGS...\ncommands:\n") + helpRows(rows, 13) + exitStatusHelp;
}

void printUsage(FILE* out) {
    std::fputs(usageText().c_str(), out);
}

int runTool(int argc, char** argv) {
    if (asksVersion(argc, argv)) return printVersion("phasecurl-host");
    if (argc < 2) {
        printUsage(stderr);
        return exitUsage;
    }
    const char* name = argv[1];
    if (std::strcmp(name, "-h") == 0 || std::strcmp(name, "--help") == 0) {
        printUsage(stdout);
        return exitDone;
    }
    if (std::strcmp(name, "help") == 0) {
        if (argc < 3) {
            printUsage(stdout);
            return exitDone;
        }
        if (const Command* c = findCommand(argv[2])) return usageHelp(c->usage());
        std::fprintf(stderr, "phasecurl-host: no command \"%s\"\n", argv[2]);
        printUsage(stderr);
        return exitUsage;
    }
    if (const Command* c = findCommand(name)) return c->run(argc - 2, argv + 2);
    if (namesBundle(name)) return infoCommand(argc - 1, argv + 1);
    if (platform::pathKind(name) == platform::PathKind::Folder) {
        std::fprintf(stderr, "phasecurl-host: %s is a folder, but not a bundle (the name of a bundle ends in .vst3)\n",
                     name);
        return exitUsage;
    }
    std::fprintf(stderr, "phasecurl-host: no command \"%s\"\n", name);
    printUsage(stderr);
    return exitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    return finishStandardOutput("phasecurl-host", platform::runTool(argc, argv, runTool));
}
