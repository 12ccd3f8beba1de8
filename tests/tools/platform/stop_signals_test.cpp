// The clean-up of a second stop signal, called as its handler calls it:
// it waits for a commit under way on another thread, removes what is not
// committed, and says which outputs it keeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/stop_signals.h"
#include "tools/phasecurl-host/render/render_files.h"

namespace {

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

void touch(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

// Two outputs: a's commit is under way when the second stop comes, b's file
// is still being written. The clean-up waits for a's rename and its
// bookkeeping, then removes b's file, says a is kept, and ends the tool
// (b is not written); b's commit can no longer begin.
TEST(SecondStop, WaitsForACommitUnderWayAndSaysWhatItKeeps) {
    const std::string dir = rendertest::scratchDir();
    const std::string aPartial = dir + "/.a.wav.partial-x", a = dir + "/a.wav", bPartial = dir + "/.b.wav.partial-x";
    touch(aPartial);
    touch(bPartial);
    expectOutputs("phasecurl-host render", 2);
    const int aSlot = armRemoval(aPartial, false), bSlot = armRemoval(bPartial, false);
    ASSERT_TRUE(beginCommit(aSlot));

    testing::internal::CaptureStderr();
    std::atomic<bool> returned{false};
    bool ends = false;
    std::thread second([&] {
        ends = stop_signals_detail::secondStop("SIGTERM");
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool returnedDuringTheCommit = returned;
    ASSERT_EQ(std::rename(aPartial.c_str(), a.c_str()), 0);
    endCommit(aSlot, true, a);
    second.join();
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(returnedDuringTheCommit) << "the clean-up did not wait for the commit under way";
    EXPECT_TRUE(ends);
    EXPECT_EQ(said, "phasecurl-host render: SIGTERM came after " + a + " was complete, too late to matter; it is kept\n");
    EXPECT_TRUE(exists(a));
    EXPECT_FALSE(exists(bPartial));
    EXPECT_FALSE(beginCommit(bSlot));
}

}  // namespace
