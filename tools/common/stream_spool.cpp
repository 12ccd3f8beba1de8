#include "stream_spool.h"

#include <cerrno>
#include <cstring>

int spoolToTemporaryFile(int fd, const std::string& what, std::string* error) {
    const int spool = unnamedTemporaryFile(error);
    if (spool < 0) return -1;
    const int failed = copyRest(fd, spool);
    if (failed != 0 || !seekToStart(spool)) {
        *error = (failed == 2 ? "cannot hold " + what + " in a temporary file: " : "cannot read " + what + ": ") +
                 std::strerror(errno);
        closeDescriptor(spool);
        return -1;
    }
    return spool;
}

bool copyFileTo(int from, int to, const std::string& toWhat, std::string* error) {
    if (!seekToStart(from)) {
        *error = "cannot read back what was written for " + toWhat + ": " + std::strerror(errno);
        return false;
    }
    const int failed = copyRest(from, to);
    if (failed != 0) {
        *error = (failed == 1 ? "cannot read back what was written for " + toWhat + ": " : "cannot write " + toWhat + ": ") +
                 std::strerror(errno);
        return false;
    }
    return true;
}
