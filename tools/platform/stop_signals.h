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
#pragma once

#include <atomic>
#include <csignal>

// Installs the handlers; each sets *stop to 1. A stop signal that was
// ignored when the tool started (as for a job started in the background)
// stays ignored.
void catchStopSignals(std::atomic<int>* stop);

// Ends the process by the stop signal caught, with its default action, once
// the output streams are flushed. Returns only when no signal was caught.
void endByCaughtSignal();
