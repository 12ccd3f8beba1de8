// What the render tool's tests share: running a command line, a scratch
// folder per test, tables whose rows are named, and whole sound files made
// and read through the tools' own libsndfile code.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "soundfile/sound_file.h"
#include "reproducible/noise.h"

namespace rendertest {

struct ToolRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

inline ToolRun run(const std::string& command) {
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

inline std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// `s` with every `from` replaced by `to`.
inline std::string replaced(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

// Every table's rows have a name, which names the test case (caseName, given
// to INSTANTIATE_TEST_SUITE_P) and the row in failure messages (operator<<,
// which a test brings in with `using rendertest::operator<<;` beside its row
// types, so that GoogleTest's printer finds it).
template <typename Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(c.name, os) {
    return os << c.name;
}

inline constexpr struct {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
} caseName{};

// A fresh, empty folder named after the running test.
inline std::string scratchDir() {
    const std::string root = PHASECURL_TEST_WORK_DIR;
    mkdir(root.c_str(), 0755);
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = std::string(t->test_suite_name()) + "." + t->name();
    for (char& c : stem) {
        if (c == '/') c = '_';
    }
    const std::string dir = root + "/" + stem;
    run("rm -rf " + quoted(dir));
    mkdir(dir.c_str(), 0755);
    return dir;
}

inline bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The names in a folder, without "." and "..".
inline std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

using ::Sound;

inline bool writeSound(const std::string& path, const Sound& s) {
    std::string error;
    const bool ok = ::writeSound(path, s, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

inline Sound readSound(const std::string& path) {
    Sound s;
    std::string error;
    EXPECT_TRUE(::readSound(path, &s, &error)) << error;
    return s;
}

// Noise within -0.5..0.5 with an impulse at the start of each channel.
inline Sound noise(int format, int channels, int rate, int64_t frames, uint64_t seed = 1) {
    Sound s{format, rate, channels, std::vector<float>(static_cast<size_t>(frames * channels))};
    reproducible::fillNoise(s.samples, seed);
    for (int c = 0; c < channels && frames > 0; ++c) s.samples[static_cast<size_t>(c)] = 0.9f;
    return s;
}

}  // namespace rendertest
