#include "platform/stop_signals.h"

#include <signal.h>

#include <cstdio>

namespace {

// [written by the handler; read by endByCaughtSignal] The first signal caught.
volatile std::sig_atomic_t caught = 0;
// [set by catchStopSignals before the handlers are installed; the handler
// stores to what it points at]
std::atomic<int>* stopFlag = nullptr;

const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// [signal handler, on any thread] Only async-signal-safe work: two stores.
void onStopSignal(int signal) {
    if (caught == 0) caught = signal;
    if (stopFlag != nullptr) stopFlag->store(1, std::memory_order_relaxed);
}

}  // namespace

void catchStopSignals(std::atomic<int>* stop) {
    stopFlag = stop;
    for (int signal : stopSignals) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        // Reads and writes go on after the handler (the render stops between
        // chunks); the handler is taken away as it runs, so a second signal
        // ends the tool at once.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void endByCaughtSignal() {
    const int signal = caught;
    if (signal == 0) return;
    std::fflush(nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}
