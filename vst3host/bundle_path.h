// Where a VST 3 bundle keeps its binary for this platform (the processor
// this host runs on):
// NAME.vst3/Contents/x86_64-linux/NAME.so on x86-64 Linux,
// NAME.vst3/Contents/aarch64-linux/NAME.so on AArch64 Linux,
// NAME.vst3/Contents/x86_64-win/NAME.vst3 on x86-64 Windows
// (arm64-win on ARM64 Windows) and
// NAME.vst3/Contents/MacOS/NAME on macOS (one file for both processors).
#pragma once

#include <string>

namespace host {

// The folder inside Contents/ that holds this platform's binary.
const char* bundleArchitectureFolder();

// The bundle folder's name without ".vst3": "phasecurl" for .../phasecurl.vst3/.
std::string bundleName(const std::string& bundleDir);

// The binary of the bundle folder bundleDir (trailing separators allowed;
// on Windows '\' and '/' both separate).
std::string bundleBinaryPath(const std::string& bundleDir);

// What a host loads for a path a user gives: the path itself when it names
// a file (a module binary, or on Windows a single-file NAME.vst3), else the
// binary of the bundle folder it names.
std::string moduleBinaryFor(const std::string& path);

}  // namespace host
