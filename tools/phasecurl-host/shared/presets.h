// VST 3 presets of the plug-in as DAWs keep them: written from an instance's
// own getState calls, read and checked against the loaded module's class,
// and put in the user's preset folder for the plug-in that DAWs scan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/plugin_instance.h"
#include "vst3/factory.h"

// Whose presets these are: the processor's class identifier as presets and
// moduleinfo.json write it, the factory's vendor and the class's name.
struct PresetOwner {
    std::string classId;
    std::string vendor;
    std::string name;
};

bool presetOwner(IPluginFactory3* factory, PresetOwner* out, std::string* error);

// The user's folder for the owner's presets: VST3 presets/VENDOR/NAME under
// ~/.vst3/presets on Linux, ~/Library/Audio/Presets on macOS and
// %USERPROFILE%\Documents\VST3 Presets on Windows.
bool userPresetFolder(const PresetOwner& owner, std::string* folder, std::string* error);

// The files for `stages` presets named `name`: NAME.vstpreset for one,
// NAME-1.vstpreset ... NAME-N.vstpreset for more (".vstpreset" is added
// unless name ends in it). A name without a folder goes into `folder`.
std::vector<std::string> presetPaths(const std::string& name, size_t stages, const std::string& folder);

// True when name names no folder (and so goes into the user's folder).
bool presetNameHasNoFolder(const std::string& name);

// The preset of an instance as it stands: its processor's and controller's
// getState in the "Comp" and "Cont" chunks.
bool instancePreset(PluginInstance& instance, const PresetOwner& owner, std::vector<uint8_t>* bytes,
                    std::string* error);

// Writes every preset or none: each through an output file, committed only
// when all are written; a failure removes those already in place. Folders
// are not made here.
bool writePresets(const std::vector<std::string>& paths, const std::vector<std::vector<uint8_t>>& presets,
                  std::string* error);

// The presets (one per stage) written under name as presetPaths says, the
// user's folder made when missing: every one or none, and no folder left
// that was made for them when they fail. *paths gets where each went.
bool writePresetFiles(const std::string& name, const PresetOwner& owner, const std::vector<std::vector<uint8_t>>& presets,
                      std::vector<std::string>* paths, std::string* error);

// A preset read from a file: the states it holds for the processor and the
// controller.
struct PresetState {
    std::string path;
    std::string classId;
    std::vector<uint8_t> component;
    std::vector<uint8_t> controller;  // empty when it has none
};

// Reads and checks the preset at path: a preset of version 1 whose chunks
// lie within it, of the owner's class, with a "Comp" chunk. False with a
// one-line error naming the file otherwise.
bool readPreset(const std::string& path, const PresetOwner& owner, PresetState* out, std::string* error);

// Starts the instance from the preset, as a host loading it does; false
// with the file named in the error when the plug-in refuses it.
bool startFromPreset(PluginInstance& instance, const PresetState& preset, std::string* error);
