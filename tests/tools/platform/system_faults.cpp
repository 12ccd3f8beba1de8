// Faults in the system calls an output file's commit is made of, for the
// tool's tests: loaded into the tool with LD_PRELOAD and chosen by
// $PHASECURL_FAULT.
//
//   fsync-fails         every fsync fails with EIO (a disk that loses the
//                       write at the end)
//   stop-before-rename  fsync first sends the process SIGTERM: a stop that
//                       comes after the last chunk, before the commit
//   stop-after-rename   rename does its work, then sends SIGTERM: a stop
//                       that comes once the output is in place
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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
    if (faultIs("stop-before-rename")) kill(getpid(), SIGTERM);
    return next(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    const int done = next(from, to);
    if (done == 0 && faultIs("stop-after-rename")) kill(getpid(), SIGTERM);
    return done;
}
