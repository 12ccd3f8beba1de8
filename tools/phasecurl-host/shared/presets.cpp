/*
 * Moves plug-in state between instances and .vstpreset files. For writing, presetOwner takes the
 * class identifier, vendor and name from the factory, instancePreset packs an instance's saved
 * states under that identifier, and writePresetFiles works out the paths and passes them to
 * writePresets. For reading, readPreset checks a file against the same owner and fills a
 * PresetState, which startFromPreset hands to an instance. Nothing is kept between calls, and each
 * step that can fail returns false with the reason in *error.
 */
#include "shared/presets.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/output_file.h"
#include "platform/platform.h"
#include "vst3host/factory_classes.h"
#include "vst3host/preset_file.h"
#include "vst3host/text.h"

namespace {

constexpr const char presetExtension[] = ".vstpreset";
// 64 MB, or 67108864 bytes. The error message in readBounded shifts it back by 20 to print 64, so
// a limit that is not a whole number of MB would be reported rounded down.
constexpr size_t maxPresetBytes = size_t{64} << 20;

bool endsWith(const std::string& s, const std::string& tail) {
    // The size test has to come first: for an s shorter than tail the unsigned subtraction would
    // wrap round and compare would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The whole file at path, read up to one byte past maxPresetBytes: a preset
// holds a few states of a few bytes, so a file far larger is not one and is
// not read into memory.
bool readBounded(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    FILE* f = platform::openFile(path, "rb");
    if (f == nullptr) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes->clear();
    uint8_t buffer[65536];
    size_t got = 0;
    // The size is tested before each read of up to 65536 bytes, so bytes ends at most one buffer
    // past the limit. A file of exactly the limit gets one more read, which returns 0, and passes.
    while (bytes->size() <= maxPresetBytes && (got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes->insert(bytes->end(), buffer, buffer + got);
    }
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may set errno itself and hide why the read failed.
    const int reason = errno;
    std::fclose(f);
    if (failed) {
        *error = "cannot read " + path + ": " + std::strerror(reason);
        return false;
    }
    if (bytes->size() > maxPresetBytes) {
        *error = path + " is larger than " + std::to_string(maxPresetBytes >> 20) + " MB, too large for a VST 3 preset";
        return false;
    }
    return true;
}

}  // namespace

bool presetOwner(IPluginFactory3* f, PresetOwner* out, std::string* error) {
    Tuid cid;
    if (!host::findClass(f, host::audioModuleClass, &cid)) {
        *error = std::string("the factory lists no \"") + host::audioModuleClass + "\"";
        return false;
    }
    PFactoryInfo info{};
    if (f->lpVtbl->getFactoryInfo(f, &info) != kResultOk) {
        *error = "getFactoryInfo failed: the vendor of the presets' folder is unknown";
        return false;
    }
    out->classId = host::tuidCanonicalHex(cid.bytes);
    out->vendor = host::fieldText8(info.vendor, sizeof info.vendor);
    // The name is looked up by class identifier among the factory's records. With no matching
    // record it stays empty and this still succeeds; userPresetFolder is what refuses an empty
    // name later.
    out->name.clear();
    for (const host::ClassRecord& c : host::factoryClasses(f)) {
        if (std::memcmp(c.cid.bytes, cid.bytes, sizeof cid.bytes) == 0) out->name = c.name;
    }
    return true;
}

bool userPresetFolder(const PresetOwner& owner, std::string* folder, std::string* error) {
    // A vendor or name that would step out of the folder is not used as one.
    for (const std::string* part : {&owner.vendor, &owner.name}) {
        // Both slashes and the colon are refused on every platform, not just where they separate
        // folders, so a vendor such as "A/B" fails on Windows and Linux alike.
        if (part->empty() || *part == "." || *part == ".." ||
            part->find_first_of("/\\:") != std::string::npos) {
            *error = "the plug-in's vendor \"" + owner.vendor + "\" and name \"" + owner.name +
                     "\" do not make a preset folder; give --preset a path";
            return false;
        }
    }
    std::string home;
#if defined(_WIN32)
    const char* variable = "USERPROFILE";
    const char* root = "Documents\\VST3 Presets";
#elif defined(__APPLE__)
    const char* variable = "HOME";
    const char* root = "Library/Audio/Presets";
#else
    const char* variable = "HOME";
    const char* root = ".vst3/presets";
#endif
    // A variable that is set but empty counts as unset, since root would then have no home to sit
    // under.
    if (!platform::environment(variable, &home) || home.empty()) {
        *error = std::string("$") + variable + " is not set: the user's preset folder is unknown; give --preset a path";
        return false;
    }
    *folder = platform::joinPath(platform::joinPath(platform::joinPath(home, root), owner.vendor), owner.name);
    return true;
}

// writePresetFiles and presetPaths both decide by this test, so the user's folder is worked out
// and made exactly when the paths use it. An empty name passes.
bool presetNameHasNoFolder(const std::string& name) {
    for (char c : name) {
        if (platform::isSeparator(c)) return false;
    }
    return true;
}

std::vector<std::string> presetPaths(const std::string& name, size_t stages, const std::string& folder) {
    // The extension comes off first so that the stage number lands before it: "warm.vstpreset"
    // with 2 stages gives warm-1.vstpreset and warm-2.vstpreset. sizeof counts the terminating
    // null, hence the - 1 that leaves 10 characters to cut.
    std::string stem = endsWith(name, presetExtension) ? name.substr(0, name.size() - (sizeof presetExtension - 1))
                                                       : name;
    if (presetNameHasNoFolder(name)) stem = platform::joinPath(folder, stem);
    std::vector<std::string> paths;
    for (size_t k = 0; k < stages; ++k) {
        paths.push_back(stem + (stages == 1 ? "" : "-" + std::to_string(k + 1)) + presetExtension);
    }
    return paths;
}

bool instancePreset(PluginInstance& instance, const PresetOwner& owner, std::vector<uint8_t>* bytes,
                    std::string* error) {
    std::vector<uint8_t> component, controller;
    // On failure *bytes is left as it was, and the instance's own error text is passed on.
    if (!instance.saveState(&component, &controller)) {
        *error = instance.error();
        return false;
    }
    *bytes = host::presetBytes(owner.classId, {{host::presetComponentChunk, component},
                                               {host::presetControllerChunk, controller}});
    return true;
}

bool writePresets(const std::vector<std::string>& paths, const std::vector<std::vector<uint8_t>>& presets,
                  std::string* error) {
    // Every writer stays alive here until all the contents are written, so a failed open or write
    // on a later file returns before any commit. presets needs at least as many entries as paths,
    // because presets[i] is read by the index of the path.
    std::vector<std::unique_ptr<OutputFile>> files;
    for (size_t i = 0; i < paths.size(); ++i) {
        files.push_back(std::make_unique<OutputFile>());
        if (!files.back()->open(paths[i], error) ||
            !files.back()->write(presets[i].data(), presets[i].size(), error)) {
            return false;  // the files begun are abandoned with their writers
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i]->commit(error)) continue;
        // Only the files before i are in place: if the third commit fails, i is 2 and paths 0 and
        // 1 are removed. The later ones were not committed and go with their writers.
        for (size_t done = 0; done < i; ++done) platform::removeFile(paths[done]);
        return false;
    }
    return true;
}

bool writePresetFiles(const std::string& name, const PresetOwner& owner, const std::vector<std::vector<uint8_t>>& presets,
                      std::vector<std::string>* paths, std::string* error) {
    std::string folder;
    std::vector<std::string> made;  // the folders made, the outermost first
    if (presetNameHasNoFolder(name)) {
        // The folder must be known before it can be made, so the order of the two calls matters. A
        // name with a folder of its own skips both, leaving folder empty and made without entries.
        if (!userPresetFolder(owner, &folder, error) || !platform::makeFolders(folder, &made, error)) return false;
    }
    *paths = presetPaths(name, presets.size(), folder);
    if (writePresets(*paths, presets, error)) return true;
    // Innermost first, because an outer folder is not empty until the one inside it has gone.
    for (auto p = made.rbegin(); p != made.rend(); ++p) platform::removeEmptyFolder(*p);
    return false;
}

bool readPreset(const std::string& path, const PresetOwner& owner, PresetState* out, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!readBounded(path, &bytes, error)) return false;
    host::PresetContents p;
    std::string why;
    if (!host::parsePreset(bytes, &p, &why)) {
        *error = path + " " + why;
        return false;
    }
    // Filled in before the class check, so after a mismatch the caller can still see which class
    // the file belongs to.
    out->path = path;
    out->classId = p.classId;
    if (!host::sameClassId(p.classId, owner.classId)) {
        *error = path + " is a preset of another plug-in, class " + p.classId + "; " + owner.name + " is class " +
                 owner.classId;
        return false;
    }
    const host::PresetChunk* component = host::findPresetChunk(p, host::presetComponentChunk);
    if (component == nullptr) {
        *error = path + " holds no \"Comp\" chunk, the plug-in's state";
        return false;
    }
    out->component = component->data;
    const host::PresetChunk* controller = host::findPresetChunk(p, host::presetControllerChunk);
    // A missing controller chunk is no error, unlike a missing component chunk. The empty vector
    // also clears whatever *out held from an earlier read.
    out->controller = controller != nullptr ? controller->data : std::vector<uint8_t>();
    return true;
}

bool startFromPreset(PluginInstance& instance, const PresetState& preset, std::string* error) {
    if (instance.startFromState(preset.component, preset.controller)) return true;
    *error = preset.path + ": the plug-in refuses its state (" + instance.error() + ")";
    return false;
}
