// preset [BUNDLE_DIR] write NAME [--cutoff HZ] [--q Q], preset [BUNDLE_DIR]
// show FILE: a VST 3 preset of the plug-in written from given settings, or
// one read and shown as the plug-in takes it.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "common/automation.h"
#include "common/options.h"
#include "shared/bundle_find.h"
#include "shared/loaded_bundle.h"
#include "shared/presets.h"

namespace {

// Turns a command line into a new VST 3 preset file or into a printed summary of an existing one,
// with a running instance of the plug-in in the middle either way. presetCommand checks the words,
// loads the bundle and hands over to writePreset or showPreset. Writing starts an instance on the
// settings and takes the file's bytes from it; showing reads the file, starts an instance from its
// state and asks that instance for its values. The Cutoff and Q printed are thus what the plug-in
// holds, not an echo of the command line.
const char command[] = "preset";

int failure(const std::string& why) {
    std::fprintf(stderr, "phasecurl-host preset: %s\n", why.c_str());
    return exitFailure;
}

// parseArgs and the help text both work from this table. The ranges here are only words: the check
// itself is made in writePreset against the parameters the plug-in reports.
const std::vector<OptionSpec> presetOptions = {
    {"BUNDLE_DIR", OptionSpec::Operand, "", bundleDirHelp()},
    {"--cutoff", OptionSpec::Value, "HZ", "write: Cutoff (20 to 20000 Hz)"},
    {"--q", OptionSpec::Value, "Q", "write: Q (0.5 to 10)"},
};

const CommandHelp presetHelp = {
    "usage: phasecurl-host preset [BUNDLE_DIR] write NAME [--cutoff HZ] [--q Q]\n"
    "       phasecurl-host preset [BUNDLE_DIR] show FILE\n",
    "VST 3 presets (.vstpreset) of the phasecurl allpass, as DAWs list and load them:\n"
    "  write  a preset of the given settings (the plug-in's defaults for those not given), its\n"
    "         state taken from the plug-in's own getState. A NAME without a folder goes into the\n"
    "         user's VST 3 preset folder for the plug-in, where DAWs find it (on Linux\n"
    "         ~/.vst3/presets/VENDOR/PLUG-IN/, on Windows Documents\\VST3 Presets\\VENDOR\\PLUG-IN\\,\n"
    "         on macOS ~/Library/Audio/Presets/VENDOR/PLUG-IN/), made when missing; a path is\n"
    "         used as given (./NAME for the current folder). .vstpreset is added when missing.\n"
    "  show   the preset's class, Cutoff and Q as the plug-in reads them, and its chunks; a\n"
    "         preset of another plug-in, or one it cannot read, is a failure\n",
    16,
    "",
};

}  // namespace

std::string presetUsage() {
    return helpText(presetHelp, presetOptions);
}

namespace {


int writePreset(LoadedBundle& loaded, const std::string& name, const ParsedArgs& args) {
    std::string error;
    bool hasCutoff = false, hasQ = false;
    // NaN stands for "not given" from here on, and startWith below receives these variables as
    // they are, so a default of 0 here would look like a setting that was asked for.
    double cutoff = NAN, q = NAN;
    if (!numberOption(args, "--cutoff", &hasCutoff, &cutoff, &error) ||
        !numberOption(args, "--q", &hasQ, &q, &error)) {
        return usageError(command, error);
    }
    const std::vector<AutomatedParameter> params = describeParameters(loaded.probe);
    const int c = findAutomatedParameter(params, "Cutoff"), qi = findAutomatedParameter(params, "Q");
    if (c < 0 || qi < 0) return failure("the plug-in has no parameters \"Cutoff\" and \"Q\"");
    // Both settings go through one check. With --q 2 alone the Cutoff entry is NaN and is passed
    // over, and only Q is held against its range.
    for (const auto& given : {std::make_pair(c, hasCutoff ? cutoff : NAN), std::make_pair(qi, hasQ ? q : NAN)}) {
        if (std::isnan(given.second)) continue;
        const std::string bad =
            rangeError(params[given.first], (given.first == c ? "--cutoff " : "--q ") + numberText(given.second),
                       given.second);
        if (!bad.empty()) return usageError(command, bad);
    }
    PresetOwner owner;
    if (!presetOwner(loaded.module.factory(), &owner, &error)) return failure(error);
    PluginInstance instance;
    std::vector<uint8_t> bytes;
    // The values are handed over at the start and not changed afterwards, so the state taken for
    // the preset on the next line already holds them.
    if (!instance.create(loaded.module.factory()) || !instance.startWith(cutoff, q)) return failure(instance.error());
    if (!instancePreset(instance, owner, &bytes, &error)) return failure(error);
    std::vector<std::string> paths;
    if (!writePresetFiles(name, owner, {bytes}, &paths, &error)) return failure(error);
    // A single preset went in, so paths[0] is its file. The values are read back from the
    // instance, which also gives the user the plug-in's defaults for the settings left out.
    std::printf("preset written: %s (Cutoff %s Hz, Q %s)\n", paths[0].c_str(),
                floatNumberText(static_cast<float>(instance.plainValue(c))).c_str(),
                floatNumberText(static_cast<float>(instance.plainValue(qi))).c_str());
    return exitDone;
}

int showPreset(LoadedBundle& loaded, const std::string& file) {
    std::string error;
    PresetOwner owner;
    PresetState preset;
    // The owner has to be known first, since readPreset takes it to tell this plug-in's presets
    // from another's. Whichever step fails, its reason is in error.
    if (!presetOwner(loaded.module.factory(), &owner, &error) || !readPreset(file, owner, &preset, &error)) {
        return failure(error);
    }
    PluginInstance instance;
    if (!instance.create(loaded.module.factory())) return failure(instance.error());
    if (!startFromPreset(instance, preset, &error)) return failure(error);
    const std::vector<AutomatedParameter> params = describeParameters(instance);
    std::printf("%s: a VST 3 preset of %s by %s (class %s), this plug-in's\n", file.c_str(), owner.name.c_str(),
                owner.vendor.c_str(), preset.classId.c_str());
    // The index serves both the description and plainValue, so the order of describeParameters
    // must stay the plug-in's parameter order.
    for (size_t i = 0; i < params.size(); ++i) {
        const float value = static_cast<float>(instance.plainValue(static_cast<int>(i)));
        std::printf("  %s %s%s%s\n", params[i].title.c_str(), floatNumberText(value).c_str(),
                    params[i].units.empty() ? "" : " ", params[i].units.c_str());
    }
    std::printf("  state: %zu bytes for the processor (Comp), %zu for the controller (Cont)\n",
                preset.component.size(), preset.controller.size());
    return exitDone;
}

}  // namespace

int presetCommand(int argc, char** argv) {
    ParsedArgs args;
    std::string error;
    if (!parseArgs(argc, argv, presetOptions, &args, &error)) return usageError(command, error);
    if (args.help) return usageHelp(presetUsage());
    std::vector<std::string> pos = args.positional;
    std::string bundle;
    // The bundle is optional and recognised by its form alone. Once it is taken off, pos[0] is the
    // verb and pos[1] the name or file in both ways of calling.
    if (!pos.empty() && namesBundle(pos.front())) {
        bundle = pos.front();
        pos.erase(pos.begin());
    }
    if (pos.size() != 2 || (pos[0] != "write" && pos[0] != "show")) {
        return usageError(command, "needs \"write NAME\" or \"show FILE\"");
    }
    const bool write = pos[0] == "write";
    if (!write && (args.has("--cutoff") || args.has("--q"))) {
        return usageError(command, "show takes no --cutoff or --q: the preset holds them");
    }
    if (pos[1].empty()) return usageError(command, std::string(write ? "write needs a NAME" : "show needs a FILE") + ", not \"\"");
    // Opened only after the checks that need no plug-in, so a mistyped command is answered without
    // loading one.
    LoadedBundle loaded;
    if (!loaded.open(bundle, &error)) return failure(error);
    return write ? writePreset(loaded, pos[1], args) : showPreset(loaded, pos[1]);
}
