#include "platform/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// [written by the handler; read on any thread] The first stop signal
// caught, 0 for none (lock-free, so the handler may set it), and how many
// came.
std::atomic<int> caught{0};
std::atomic<int> caughtCount{0};
// [set by catchStopSignals before the handlers are installed; the handler
// stores to what it points at]
std::atomic<int>* stopFlag = nullptr;
// [made by catchStopSignals before the handlers are installed] The wake-up
// pipe: the handler writes a byte, waits watch the read end, which stays
// readable from then on (it is never drained).
int wakeRead = -1, wakeWrite = -1;

const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : stopSignals) sigaddset(&set, s);
    return set;
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGPIPE: return "SIGPIPE";
        default: return "a stop signal";
    }
}

// Ends the process by signal at once, from the handler.
void dieBy(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// [signal handler, on the command's thread] Only async-signal-safe work:
// stores, a write to the wake-up pipe, and on a second signal unlink,
// rmdir and the signal's default action.
void onStopSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    caught.compare_exchange_strong(none, signal);
    if (stopFlag != nullptr) stopFlag->store(1, std::memory_order_relaxed);
    if (wakeWrite >= 0) {
        const char byte = 1;
        // Full (EAGAIN) is as good: the pipe is readable already.
        if (write(wakeWrite, &byte, 1) < 0) {
        }
    }
    // A second stop signal: what the first one's clean-up has not yet
    // removed goes now, and the tool ends by this signal, unless every
    // output is committed already (then it is as late as the first).
    if (caughtCount.fetch_add(1) >= 1 && stop_signals_detail::secondStop(signalName(signal))) dieBy(signal);
    errno = savedErrno;
}

}  // namespace

void catchStopSignals(std::atomic<int>* stop) {
    stopFlag = stop;
    if (caught.load() != 0) stop->store(1);
    if (wakeRead < 0) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeRead = fds[0];
            wakeWrite = fds[1];
        }
    }
    for (int signal : stopSignals) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        // While the handler runs, the other stop signals wait: one handler
        // at a time counts and cleans up.
        action.sa_mask = stopSet();
        // No SA_RESTART: a call blocked when the signal comes returns, and
        // the waits of the platform layer watch the wake-up pipe as well.
        action.sa_flags = 0;
        sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

bool stopRequested() {
    return caught.load() != 0;
}

int stopWaitDescriptor() {
    return wakeRead;
}

void endByCaughtSignal() {
    const int signal = caught.load();
    if (signal == 0) return;
    std::fflush(nullptr);
    dieBy(signal);
}

bool reportLateStop(const std::string& tool, const std::string& what) {
    const int signal = caught.load();
    if (signal == 0) return false;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s came after %s was complete, too late to matter; it is kept\n", tool.c_str(),
                 signalName(signal), what.c_str());
    return true;
}

void keepStopSignalsOffThisThread() {
    const sigset_t set = stopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignalsHeld::StopSignalsHeld() {
    static_assert(sizeof(sigset_t) <= sizeof saved_, "room for the signal mask");
    const sigset_t set = stopSet();
    held_ = pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(saved_)) == 0;
}

StopSignalsHeld::~StopSignalsHeld() {
    if (held_) pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

namespace stop_signals_detail {

void pauseBriefly() {
    const struct timespec pause {0, 1000000};
    nanosleep(&pause, nullptr);
}

void writeError(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void removeNow(const char* path, bool folder) {
    if (folder) {
        rmdir(path);
    } else {
        unlink(path);
    }
}

}  // namespace stop_signals_detail
