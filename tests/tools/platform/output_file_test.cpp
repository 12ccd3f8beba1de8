// OutputFile on every kind of output path: a new file, an existing one
// with its own mode, links, a device, a FIFO, a name at the folder's limit,
// and a writer dropped before commit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/output_file.h"
#include "tools/phasecurl-host/render/render_files.h"

namespace {

using rendertest::caseName;
using rendertest::listing;
using rendertest::scratchDir;
using rendertest::operator<<;

std::string contentsOf(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

mode_t modeOf(const std::string& path) {
    struct stat st{};
    lstat(path.c_str(), &st);
    return st.st_mode;
}

struct PathCase {
    const char* name;
    // Prepares DIR and returns the path to write; the check runs after.
    std::string (*prepare)(const std::string& dir);
    const char* refusal;  // part of the error, or null when it must succeed
    void (*check)(const std::string& dir);
};

class OutputPaths : public ::testing::TestWithParam<PathCase> {};

// Each output ends as the case says, with no temporary file left beside it.
TEST_P(OutputPaths, WriteCompletelyOrRefuse) {
    const PathCase& c = GetParam();
    const std::string dir = scratchDir();
    const mode_t oldMask = umask(022);
    const std::string path = c.prepare(dir);
    std::string error;
    const bool ok = writeWholeFile(path, "new contents\n", &error);
    umask(oldMask);
    if (c.refusal == nullptr) {
        EXPECT_TRUE(ok) << error;
    } else {
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    }
    c.check(dir);
    for (const std::string& n : listing(dir)) EXPECT_EQ(n.find(".partial-"), std::string::npos) << n;
}

const std::string longName = std::string(250, 'x') + ".svg";

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPaths,
    ::testing::Values(
        // A new file gets 0666 less the umask, not the private mode of a
        // temporary file.
        PathCase{"new_file_gets_the_usual_mode", [](const std::string& d) { return d + "/out.csv"; }, nullptr,
                 [](const std::string& d) {
                     EXPECT_EQ(contentsOf(d + "/out.csv"), "new contents\n");
                     EXPECT_EQ(modeOf(d + "/out.csv") & 07777, 0644u);
                 }},
        PathCase{"existing_file_keeps_its_mode",
                 [](const std::string& d) {
                     std::ofstream(d + "/out.csv") << "old";
                     chmod((d + "/out.csv").c_str(), 0600);
                     return d + "/out.csv";
                 },
                 nullptr,
                 [](const std::string& d) {
                     EXPECT_EQ(contentsOf(d + "/out.csv"), "new contents\n");
                     EXPECT_EQ(modeOf(d + "/out.csv") & 07777, 0600u);
                 }},
        // Set-user-ID, set-group-ID and sticky bits come along too.
        PathCase{"existing_file_keeps_set_id_and_sticky_bits",
                 [](const std::string& d) {
                     std::ofstream(d + "/out.csv") << "old";
                     chmod((d + "/out.csv").c_str(), 07751);
                     return d + "/out.csv";
                 },
                 nullptr,
                 [](const std::string& d) {
                     EXPECT_EQ(contentsOf(d + "/out.csv"), "new contents\n");
                     EXPECT_EQ(modeOf(d + "/out.csv") & 07777, 07751u);
                 }},
        PathCase{"link_is_followed_and_stays",
                 [](const std::string& d) {
                     std::ofstream(d + "/target.csv") << "old";
                     symlink("target.csv", (d + "/link.csv").c_str());
                     return d + "/link.csv";
                 },
                 nullptr,
                 [](const std::string& d) {
                     EXPECT_TRUE(S_ISLNK(modeOf(d + "/link.csv")));
                     EXPECT_EQ(contentsOf(d + "/target.csv"), "new contents\n");
                 }},
        PathCase{"dangling_link_creates_its_target",
                 [](const std::string& d) {
                     symlink("made.csv", (d + "/link.csv").c_str());
                     return d + "/link.csv";
                 },
                 nullptr,
                 [](const std::string& d) {
                     EXPECT_TRUE(S_ISLNK(modeOf(d + "/link.csv")));
                     EXPECT_EQ(contentsOf(d + "/made.csv"), "new contents\n");
                 }},
        PathCase{"device_is_refused", [](const std::string&) { return std::string("/dev/null"); },
                 "/dev/null is a character device, not a regular file",
                 [](const std::string&) { EXPECT_TRUE(S_ISCHR(modeOf("/dev/null"))); }},
        PathCase{"link_to_a_device_is_refused",
                 [](const std::string& d) {
                     symlink("/dev/null", (d + "/null").c_str());
                     return d + "/null";
                 },
                 "is a character device",
                 [](const std::string& d) { EXPECT_TRUE(S_ISLNK(modeOf(d + "/null"))); }},
        PathCase{"folder_is_refused", [](const std::string& d) { return d; }, "is a folder",
                 [](const std::string&) {}},
        PathCase{"name_at_the_folders_limit", [](const std::string& d) { return d + "/" + longName; }, nullptr,
                 [](const std::string& d) { EXPECT_EQ(contentsOf(d + "/" + longName), "new contents\n"); }},
        PathCase{"missing_folder", [](const std::string& d) { return d + "/none/out.csv"; },
                 "/none/out.csv: No such file or directory", [](const std::string&) {}}),
    caseName);

struct ChangeCase {
    const char* name;
    // Turns the output path (an existing file) into something else.
    void (*change)(const std::string& path);
    const char* refusal;
    bool (*stillThere)(mode_t mode);
};

class OutputChangedBeforeCommit : public ::testing::TestWithParam<ChangeCase> {};

// An output path that became something other than a regular file between
// open and commit is not renamed over: the commit fails, the thing is left
// as it is, and no temporary file stays.
TEST_P(OutputChangedBeforeCommit, IsRefusedAtCommit) {
    const ChangeCase& c = GetParam();
    const std::string dir = scratchDir();
    const std::string path = dir + "/out.csv";
    std::ofstream(path) << "old";
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(path, &error)) << error;
    ASSERT_TRUE(out.write("new", 3, &error)) << error;
    ASSERT_EQ(unlink(path.c_str()), 0);
    c.change(path);
    EXPECT_FALSE(out.commit(&error));
    EXPECT_NE(error.find(path + " is " + c.refusal + " now; the result was not put there"), std::string::npos)
        << error;
    EXPECT_TRUE(c.stillThere(modeOf(path)));
    for (const std::string& n : listing(dir)) EXPECT_EQ(n.find(".partial-"), std::string::npos) << n;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputChangedBeforeCommit,
    ::testing::Values(
        ChangeCase{"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "a FIFO",
                   [](mode_t m) { return S_ISFIFO(m); }},
        ChangeCase{"link", [](const std::string& p) { ASSERT_EQ(symlink("elsewhere.csv", p.c_str()), 0); },
                   "a symbolic link", [](mode_t m) { return S_ISLNK(m); }},
        ChangeCase{"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }, "a folder",
                   [](mode_t m) { return S_ISDIR(m); }}),
    caseName);

// A FIFO is written as a stream: the reader gets the whole file, and the
// FIFO stays a FIFO.
TEST(OutputStreams, FifoGetsTheWholeFile) {
    const std::string dir = scratchDir();
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = contentsOf(fifo); });
    std::string error;
    const std::string big(300000, 'a');
    EXPECT_TRUE(writeWholeFile(fifo, big, &error)) << error;
    reader.join();
    EXPECT_EQ(got, big);
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
}

// In a folder that forbids removing (append-only), the failed commit says
// that its temporary file is left, and where.
TEST(OutputStreams, AppendOnlyFolderSaysWhatIsLeft) {
    const std::string dir = scratchDir();
    const std::string folder = dir + "/append-only";
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/out.csv") << "old";
    if (std::system(("chattr +a " + folder + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "no append-only folders here (chattr +a needs root and a file system that has them)";
    }
    std::string error;
    EXPECT_FALSE(writeWholeFile(folder + "/out.csv", "new contents\n", &error));
    std::string left;
    for (const std::string& n : listing(folder)) {
        if (n.find(".partial-") != std::string::npos) left = n;
    }
    std::system(("chattr -a " + folder).c_str());
    EXPECT_EQ(contentsOf(folder + "/out.csv"), "old");
    ASSERT_FALSE(left.empty());
    EXPECT_NE(error.find("; " + folder + "/" + left + " is left behind: Operation not permitted"), std::string::npos)
        << error;
}

// A writer dropped before commit leaves nothing, and an existing file as it was.
TEST(OutputStreams, AbandonedWriterLeavesTheOldFile) {
    const std::string dir = scratchDir();
    std::ofstream(dir + "/out.csv") << "old";
    {
        OutputFile out;
        std::string error;
        ASSERT_TRUE(out.open(dir + "/out.csv", &error)) << error;
        ASSERT_TRUE(out.write("new", 3, &error)) << error;
    }
    EXPECT_EQ(contentsOf(dir + "/out.csv"), "old");
    EXPECT_EQ(listing(dir).size(), 1u);
}

}  // namespace
