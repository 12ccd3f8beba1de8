// Faults in the system calls an output file's commit is made of, for the
// tool's tests: loaded into the tool with LD_PRELOAD and chosen by
// $PHASECURL_FAULT.
//
//   fsync-fails         every fsync fails with EIO (a disk that loses the
//                       write at the end)
//   stop-before-rename  the first fsync first sends the process SIGTERM: a
//                       stop that comes after the last chunk, before the
//                       commit
//   stop-after-rename   rename does its work, then sends SIGTERM: a stop
//                       that comes once the output is in place
//   second-stop-after-commit
//                       as stop-after-rename, and a second SIGTERM once the
//                       commit lets the signals in again (the first has
//                       been taken by then): two stops after the commit
//   two-stops-in-the-last-commit
//                       the second rename does its work, then sends
//                       SIGTERM twice, 100 ms apart, and returns 100 ms
//                       later: on a worker of a batch of two, both reach
//                       the command's thread before the commit's
//                       bookkeeping is done
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <atomic>

namespace {

bool faultIs(const char* name) {
    const char* f = std::getenv("PHASECURL_FAULT");
    return f != nullptr && std::strcmp(f, name) == 0;
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    if (faultIs("fsync-fails")) {
        errno = EIO;
        return -1;
    }
    static std::atomic<bool> stopped{false};
    if (faultIs("stop-before-rename") && !stopped.exchange(true)) kill(getpid(), SIGTERM);
    return next(fd);
}

namespace {

std::atomic<bool> secondStopDue{false};

void pause100ms() {
    const struct timespec pause {0, 100000000};
    nanosleep(&pause, nullptr);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    static std::atomic<int> renames{0};
    const int done = next(from, to);
    if (done != 0) return done;
    if (faultIs("stop-after-rename") || faultIs("second-stop-after-commit")) kill(getpid(), SIGTERM);
    if (faultIs("second-stop-after-commit")) secondStopDue = true;
    if (faultIs("two-stops-in-the-last-commit") && ++renames == 2) {
        kill(getpid(), SIGTERM);
        pause100ms();
        kill(getpid(), SIGTERM);
        pause100ms();
    }
    return done;
}

extern "C" int pthread_sigmask(int how, const sigset_t* set, sigset_t* old) {
    static const auto next = real<int (*)(int, const sigset_t*, sigset_t*)>("pthread_sigmask");
    const int done = next(how, set, old);
    // The mask given back after the commit: the first stop has just run.
    if (how == SIG_SETMASK && secondStopDue.exchange(false)) kill(getpid(), SIGTERM);
    return done;
}
