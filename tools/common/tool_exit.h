// What every tool does on the way in and out: answer --version, and check
// that what it wrote to standard output got there. A full disk or a device
// that takes nothing (> /dev/full) shows only when the buffered output is
// flushed or closed, after the command has reported success.
#pragma once

// Whether the arguments after the program name ask for the version:
// "--version" anywhere before a "--".
bool asksVersion(int argc, char** argv);

// Prints "TOOL VERSION" (the project's version) to standard output and
// returns exitDone.
int printVersion(const char* tool);

// Flushes and closes standard output. When that fails, prints
// "TOOL: cannot write standard output: REASON" and returns exitFailure;
// otherwise returns status. Call once, as main returns.
int finishStandardOutput(const char* tool, int status);
