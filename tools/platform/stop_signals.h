// The signals that stop a render: Ctrl-C (SIGINT), kill (SIGTERM) and a
// closed terminal (SIGHUP) are caught, so that every file being written
// stops at its next chunk and leaves nothing behind; then the tool ends by
// that same signal, so that the shell sees it (status 130 for Ctrl-C, 143
// for kill) and a loop over files stops too. A second signal ends the tool
// at once. SIGXFSZ (a write past `ulimit -f`) is ignored, so that the write
// fails with "File too large" and the file is cleaned up like any other
// failed one. The only place that knows the system's signal calls
// (stop_signals_posix.cpp; stop_signals_windows.cpp for the console's
// events on Windows).
//
// Threads. A signal's handler runs on whichever thread the system picks (on
// Windows, a thread it starts for the console event), in the middle of what
// that thread was doing. So the handler touches only what is safe there:
// the caught signal (a sig_atomic_t, or a lock-free atomic) and the stop
// flag, stored lock-free; it never allocates, locks, writes a stream or
// calls anything not safe in a signal handler. Everything else (stopping at
// a chunk, removing what was begun, ending the tool) happens outside it, on
// the threads that see the flag and on the command's thread.
#pragma once

#include <atomic>
#include <csignal>

// [command's thread, before it starts the threads that read *stop] Installs
// the handlers; each sets *stop to 1, so *stop must be lock-free and live
// until the tool ends. A stop signal that was ignored when the tool started
// (as for a job started in the background) stays ignored.
void catchStopSignals(std::atomic<int>* stop);

// [command's thread, once every file begun is finished or removed and the
// threads that write are joined] Ends the process by the stop signal
// caught, with its default action, once the output streams are flushed.
// Returns only when no signal was caught.
void endByCaughtSignal();
