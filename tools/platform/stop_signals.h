// The signals that stop a tool: Ctrl-C (SIGINT), kill (SIGTERM), a closed
// terminal (SIGHUP) and a SIGPIPE sent by kill are caught. The handler only
// sets the stop flag and wakes every wait of the platform layer (reading a
// pipe or a FIFO, spooling, waiting for a FIFO's reader, copying to a
// stream), so that the first signal ends them promptly: the files being
// written stop at their next chunk or wait and leave nothing behind. The
// tool then ends by that same signal, so that the shell sees it (status 130
// for Ctrl-C, 143 for kill) and a loop over files stops too.
//
// A second stop signal ends the tool at once, but only after its handler
// has removed every temporary file and every folder still registered for
// removal (armRemoval below), so nothing is left by two signals in a row.
// A commit under way on another thread (between its last look at the stop
// flag and the end of its bookkeeping) is waited for first, so that its
// output is either still old or counted as committed. Before ending, the
// handler says which outputs were committed ("... it is kept"). A second
// signal that finds every expected output committed (expectOutputs), or
// the command's results settled (outputsSettled), ends nothing: the tool
// reports as for one signal (the outputs it kept, "too late to matter",
// status 0), since ending by the signal would tell a script that nothing
// was written.
//
// SIGXFSZ (a write past `ulimit -f`) is ignored, so that the write fails
// with "File too large" and the file is cleaned up like any other failed
// one. A stop signal that was ignored when the tool started (as under
// nohup) stays ignored. The only place that knows the system's signal
// calls (stop_signals_posix.cpp; stop_signals_windows.cpp for the
// console's events on Windows).
//
// Threads. The handler runs on the command's thread: the tools' own threads
// call keepStopSignalsOffThisThread(), so that a commit on that thread can
// hold the signals off between its last check and its rename (on Windows,
// on a thread the system starts for the console event). It runs in the
// middle of what that thread was doing, so it touches only what is safe
// there: the caught signal and the stop flag (lock-free atomics), the
// wake-up pipe (write) and the registry's fixed slots (lock-free states,
// unlink and rmdir); it never allocates, locks or writes a stream. The rest
// (stopping at a chunk, removing what was begun, ending the tool) happens
// outside it, on the threads that see the flag and on the command's thread.
#pragma once

#include <atomic>
#include <string>

// [command's thread, before it starts the threads that read *stop] Installs
// the handlers; each sets *stop to 1 (and stopRequested() turns true), so
// *stop must be lock-free and live until the tool ends.
void catchStopSignals(std::atomic<int>* stop);

// [any thread] True once a stop signal was caught.
bool stopRequested();

// [command's thread, once every file begun is finished or removed and the
// threads that write are joined] Ends the process by the stop signal
// caught, with its default action, once the output streams are flushed.
// Returns only when no signal was caught.
void endByCaughtSignal();

// [command's thread] For a stop that came once every result was complete and committed (so it
// changed nothing): when a stop signal was caught, says so on stderr
// ("TOOL: SIGTERM came after OUTPUT was complete; it is kept") and returns
// true, and the tool then ends with its own status instead of the signal's.
// what names the results ("out.wav", "every output").
bool reportLateStop(const std::string& tool, const std::string& what);

// [each thread the tools start, first] Keeps the stop signals off the
// calling thread (the workers, the reader and the writer, the progress
// line), so that only the command's thread runs the handler.
void keepStopSignalsOffThisThread();

// [any thread] Holds the stop signals off the calling thread while it lives: the last
// check of the stop flag and the commit it allows happen as one step for a
// signal to the main thread.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    unsigned char saved_[128];
    bool held_ = false;
};

// [any thread] The descriptor a wait can watch beside its own (readable once a stop
// signal came), or -1 when no handler is installed.
int stopWaitDescriptor();

// [any thread] Registers a temporary file (or an empty folder) that the handler of a
// second stop signal removes before the tool ends; returns the slot to
// give to disarmRemoval once it is removed or renamed, or -1 when every
// slot is taken (the path is then only removed the usual way).
int armRemoval(const std::string& path, bool folder);
void disarmRemoval(int slot);

// [command's thread, before it opens its outputs] The name the tool's
// messages begin with ("phasecurl-host render") and how many outputs it
// commits; without it a second stop signal always ends the tool.
void expectOutputs(const char* tool, int count);
// [command's thread, once every output is committed or given up and the
// threads that write are joined] From now on a second stop signal ends
// nothing: what is left is the report, which says what happened.
void outputsSettled();

// [the committing thread, with the stop signals held] The bookkeeping of a
// commit, one step with its rename for a second signal's clean-up:
// beginCommit takes the temporary file's slot (-1 for none) out of the
// clean-up's reach, false when that clean-up has it already (the commit
// is then interrupted); endCommit gives it back, and when committed names
// output among the outputs kept.
bool beginCommit(int slot);
void endCommit(int slot, bool committed, const std::string& output);

namespace stop_signals_detail {
// A second stop signal, on any system: removes what is registered (after
// the commits under way), and returns true when the tool must end now,
// having said on standard error which outputs it keeps (signal names the
// stop, "SIGTERM"). Safe in a signal handler.
bool secondStop(const char* signal);
// Removes every registered path, files first, folders deepest first; safe
// in a signal handler. Implemented over removeNow (per system).
void removeEveryArmed();
// One path removed by the system's plainest call (unlink or rmdir; on
// Windows DeleteFileW or RemoveDirectoryW), safe in a signal handler.
void removeNow(const char* path, bool folder);
// Per system, safe in a signal handler: a pause of about a millisecond,
// and a write of text to standard error.
void pauseBriefly();
void writeError(const char* text);
}  // namespace stop_signals_detail
