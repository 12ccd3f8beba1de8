#include "common/tool_exit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/options.h"

bool asksVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--version") == 0) return true;
    }
    return false;
}

int printVersion(const char* tool) {
    std::printf("%s %s\n", tool, PHASECURL_TOOL_VERSION);
    return exitDone;
}

int finishStandardOutput(const char* tool, int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    int reason = errno;
    // With everything flushed, a close that fails only because standard
    // output was never open (the tool started with it closed) lost nothing.
    const bool closed = std::fclose(stdout) == 0 || (flushed && errno == EBADF);
    if (flushed && closed) return status;
    if (flushed) reason = errno;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", tool,
                 reason != 0 ? std::strerror(reason) : "write error");
    return exitFailure;
}
