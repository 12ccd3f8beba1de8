// Running a command-line tool as a user does, from a test: its exit status
// and everything it printed, and scratch files named after the running test
// so that tests run in parallel never share one.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testsupport {

struct ToolRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

inline ToolRun runTool(const std::string& command) {
    ToolRun r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

inline std::string shellQuoted(const std::string& s) {
    return "'" + s + "'";
}

// dir/SUITE.TEST.name, removed if it was left from an earlier run.
inline std::string scratchFile(const std::string& dir, const std::string& name) {
    mkdir(dir.c_str(), 0755);
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = std::string(t->test_suite_name()) + "." + t->name();
    for (char& c : stem) {
        if (c == '/') c = '_';
    }
    const std::string path = dir + "/" + stem + "." + name;
    std::remove(path.c_str());
    return path;
}

inline bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace testsupport
