// The stop signals on Windows: Ctrl-C and Ctrl-Break in the console, the
// console window closed, and the user logging off or the system shutting
// down reach the tool through SetConsoleCtrlHandler. Each sets the stop
// flag, so that the files being written stop at their next chunk and are
// removed; the tool then exits with the status a shell on Linux shows for
// the same stop (130 for Ctrl-C and Ctrl-Break, 129 for a closed console,
// 143 for logoff and shutdown). A second event ends the tool at once. For a
// closed console, logoff and shutdown Windows ends the process as soon as
// the handler returns, so the handler waits (less than the 5 s Windows
// grants) for the clean-up to reach endByCaughtSignal.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform_windows.h"
#include "platform/stop_signals.h"

namespace {

std::atomic<int>* stopFlag = nullptr;
std::atomic<DWORD> caught{0};  // the event's code plus one, 0 for none
HANDLE cleanedUp = nullptr;

UINT statusFor(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: return 128 + SIGINT;
        case CTRL_CLOSE_EVENT: return 128 + 1;  // SIGHUP
        default: return 128 + SIGTERM;
    }
}

// [the thread Windows starts for the event] Runs beside the tool's threads
// rather than interrupting one, so it may wait; it touches only the atomics
// and the event, and ends the process on a second event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    DWORD none = 0;
    if (!caught.compare_exchange_strong(none, event + 1)) {
        // A second event: what the first one's clean-up has not yet
        // removed goes now (the handler runs on a thread of its own), and
        // the tool ends, unless every output is committed already.
        const DWORD first = none - 1;
        if (stop_signals_detail::secondStop(first == CTRL_C_EVENT || first == CTRL_BREAK_EVENT ? "Ctrl-C"
                                                                                               : "the console's close")) {
            ExitProcess(statusFor(event));
        }
    }
    if (stopFlag != nullptr) stopFlag->store(1);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && cleanedUp != nullptr) {
        WaitForSingleObject(cleanedUp, 4000);
    }
    return TRUE;
}

}  // namespace

void catchStopSignals(std::atomic<int>* stop) {
    stopFlag = stop;
    if (cleanedUp == nullptr) cleanedUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool stopRequested() {
    return caught.load() != 0;
}

// Waits on Windows watch the flag (stopRequested) between their steps;
// there is no descriptor to wait on beside a file's.
int stopWaitDescriptor() {
    return -1;
}

bool reportLateStop(const std::string& tool, const std::string& what) {
    const DWORD event = caught.load();
    if (event == 0) return false;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s came after %s was complete, too late to matter; it is kept\n", tool.c_str(),
                 event - 1 == CTRL_C_EVENT || event - 1 == CTRL_BREAK_EVENT ? "Ctrl-C" : "the console's close",
                 what.c_str());
    if (cleanedUp != nullptr) SetEvent(cleanedUp);
    return true;
}

// Console events reach a thread of their own on Windows: nothing to keep
// off the tools' threads.
void keepStopSignalsOffThisThread() {}

StopSignalsHeld::StopSignalsHeld() {}

StopSignalsHeld::~StopSignalsHeld() {}

namespace stop_signals_detail {

void pauseBriefly() {
    Sleep(1);
}

void writeError(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

void removeNow(const char* path, bool folder) {
    const std::wstring w = platform::widePath(path);
    if (w.empty()) return;
    if (folder) {
        RemoveDirectoryW(w.c_str());
    } else {
        DeleteFileW(w.c_str());
    }
}

}  // namespace stop_signals_detail

void endByCaughtSignal() {
    const DWORD event = caught.load();
    if (event == 0) return;
    std::fflush(nullptr);
    ExitProcess(statusFor(event - 1));
}
