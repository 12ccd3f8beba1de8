// The render streams: the peak heap of a render does not grow with the
// file's length. The render command runs in this process with the malloc
// family interposed to count the bytes in use; interposing does not mix with
// the sanitizers' own allocators, so the test skips there.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sndfile.h>

#include <atomic>
#include <cstdio>
#include <cstddef>
#include <string>
#include <vector>

#include "commands.h"
#include "tools/phasecurl-host/render/render_files.h"
#include "support/libc_heap.h"
#include "support/sanitized.h"

namespace {
std::atomic<long long> inUse{0};
std::atomic<long long> peak{0};
// Allocations larger than this fail, as on a machine without the memory.
std::atomic<size_t> refusedAbove{static_cast<size_t>(-1)};
// The same, on every thread but the test's own (the tool's workers).
std::atomic<size_t> refusedOffTestThreadAbove{static_cast<size_t>(-1)};
thread_local bool onTestThread = false;
}  // namespace

#if !defined(PHASECURL_TEST_SANITIZED)
namespace {
void grew(void* p) {
    if (p == nullptr) return;
    const long long now = inUse.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

void shrank(void* p) {
    if (p != nullptr) inUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
    if (n > refusedAbove.load() || (!onTestThread && n > refusedOffTestThreadAbove.load())) return nullptr;
    void* p = __libc_malloc(n);
    grew(p);
    return p;
}
void* calloc(size_t k, size_t n) {
    void* p = __libc_calloc(k, n);
    grew(p);
    return p;
}
void* realloc(void* old, size_t n) {
    shrank(old);
    void* p = __libc_realloc(old, n);
    grew(p != nullptr ? p : (n == 0 ? nullptr : old));
    return p;
}
void* memalign(size_t a, size_t n) {
    void* p = __libc_memalign(a, n);
    grew(p);
    return p;
}
void* aligned_alloc(size_t a, size_t n) {
    return memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
    *out = memalign(a, n);
    return *out != nullptr ? 0 : 12;  // ENOMEM
}
void free(void* p) {
    shrank(p);
    __libc_free(p);
}
}
#endif

namespace {

using namespace rendertest;

// Runs the render command in this process; its exit status, and the peak
// heap in use during it above what was in use before it.
int renderHere(std::vector<std::string> words, long long* peakHeap) {
    words.insert(words.begin(), PHASECURL_BUNDLE_DIR);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    const long long before = inUse.load();
    peak.store(before);
    const int status = renderCommand(static_cast<int>(argv.size()), argv.data());
    *peakHeap = peak.load() - before;
    return status;
}

long long peakOfRender(const std::string& in, const std::string& out, const char* extra) {
    long long heap = 0;
    EXPECT_EQ(renderHere({in, out, "--quiet", "--ramp", "cutoff=100:10000", extra}, &heap), 0);
    return heap;
}

TEST(RenderMemory, PeakHeapDoesNotGrowWithTheFileLength) {
#if defined(PHASECURL_TEST_SANITIZED)
    GTEST_SKIP() << "the sanitizers bring their own allocator";
#endif
    const std::string dir = scratchDir();
    for (const char* jobs : {"-j1", "-j2"}) {
        long long peaks[2];
        int i = 0;
        // Both longer than a chunk (a file shorter than one gets smaller buffers).
        for (int seconds : {2, 16}) {
            const std::string in = dir + "/in" + std::to_string(seconds) + ".wav";
            ASSERT_TRUE(writeSound(in, noise(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 48000LL * seconds)));
            peaks[i++] = peakOfRender(in, dir + "/out.wav", jobs);
        }
        std::printf("%s: peak heap %lld bytes for 2 s, %lld bytes for 16 s\n", jobs, peaks[0], peaks[1]);
        // A whole-file buffer of 16 s of stereo floats would be 6 MB.
        EXPECT_LT(peaks[1], peaks[0] + 64 * 1024) << jobs << ": " << peaks[0] << " bytes for 2 s, " << peaks[1]
                                                  << " bytes for 16 s";
        EXPECT_LT(peaks[1], 8LL << 20) << jobs;
    }
}

// The buffers are bounded in bytes: many channels get shorter chunks, and
// a file shorter than a chunk gets buffers of its own length, so four
// frames of 1024 channels with the largest block ask for little (not the
// gigabytes of 1024 channels of a whole block).
TEST(RenderMemory, ManyChannelsAndTheLargestBlockAskForLittle) {
#if defined(PHASECURL_TEST_SANITIZED)
    GTEST_SKIP() << "the sanitizers bring their own allocator";
#endif
    const std::string dir = scratchDir();
    ASSERT_TRUE(writeSound(dir + "/in.wav", noise(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 1024, 48000, 4)));
    long long heap = 0;
    ASSERT_EQ(renderHere({dir + "/in.wav", dir + "/out.wav", "--quiet", "--block", "1048576", "-j", "4"}, &heap), 0);
    std::printf("4 frames x 1024 channels, --block 1048576: peak heap %lld bytes\n", heap);
    EXPECT_LT(heap, 64LL << 20);
}

// An automation file takes about the memory of its points (24 bytes a
// line, about a line's own length), not several times its size: it is read
// a line at a time and its points are neither copied nor regrown.
TEST(RenderMemory, AnAutomationFileTakesAboutItsOwnSize) {
#if defined(PHASECURL_TEST_SANITIZED)
    GTEST_SKIP() << "the sanitizers bring their own allocator";
#endif
    const std::string dir = scratchDir();
    const std::string in = dir + "/in.wav", file = dir + "/automation.txt";
    ASSERT_TRUE(writeSound(in, noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 48000)));
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    long long size = 0;
    for (int i = 0; i < 300000; ++i) size += std::fprintf(f, "%.3f cutoff %d\n", i * 1e-3, 20 + i % 19000);
    ASSERT_EQ(std::fclose(f), 0);
    long long base = 0, automated = 0;
    ASSERT_EQ(renderHere({in, dir + "/out.wav", "--quiet", "--ramp", "cutoff=100:10000"}, &base), 0);
    ASSERT_EQ(renderHere({in, dir + "/out.wav", "--quiet", "--automation", file}, &automated), 0);
    std::printf("automation file of %lld bytes: peak heap %lld bytes above a ramp's\n", size, automated - base);
    EXPECT_LT(automated - base, size * 3 / 2);
}

// Buffers the machine cannot give fail the file with the reason and leave
// nothing behind, instead of ending the tool.
TEST(RenderMemory, BuffersThatCannotBeHadFailTheFile) {
#if defined(PHASECURL_TEST_SANITIZED)
    GTEST_SKIP() << "the sanitizers bring their own allocator";
#endif
    const std::string dir = scratchDir();
    mkdir((dir + "/out").c_str(), 0755);
    // Longer than one block of 2^20 frames, so a chunk holds a whole block.
    ASSERT_TRUE(writeSound(dir + "/in.wav", noise(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000, (1 << 20) + 10)));
    refusedAbove.store(2 << 20);
    testing::internal::CaptureStderr();
    long long heap = 0;
    const int status = renderHere({dir + "/in.wav", dir + "/out/out.wav", "--quiet", "--block", "1048576"}, &heap);
    const std::string said = testing::internal::GetCapturedStderr();
    refusedAbove.store(static_cast<size_t>(-1));
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("not enough memory for the sample buffers"), std::string::npos) << said;
    EXPECT_TRUE(listing(dir + "/out").empty()) << listing(dir + "/out").front();
}

// Memory a worker thread cannot have (a lane's schedule of many points,
// made on the thread that renders the file) fails that file with the
// reason, instead of ending the tool, and leaves nothing of it.
TEST(RenderMemory, WorkerWithoutMemoryFailsItsFile) {
#if defined(PHASECURL_TEST_SANITIZED)
    GTEST_SKIP() << "the sanitizers bring their own allocator";
#endif
    const std::string dir = scratchDir();
    std::string inputs;
    std::vector<std::string> words = {"--out-dir", dir + "/out", "--quiet", "-j", "4", "--automation",
                                      dir + "/automation.txt"};
    for (int i = 0; i < 4; ++i) {
        words.push_back(dir + "/in" + std::to_string(i) + ".wav");
        ASSERT_TRUE(writeSound(words.back(), noise(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 4800)));
    }
    // 200000 points within the files' length: megabytes of queue points
    // for each file's chunk.
    run("awk 'BEGIN { for (i = 0; i < 200000; i++) printf \"%.6f cutoff %d\\n\", i / 2000000, 100 + i % 1000 }' > " +
        quoted(dir + "/automation.txt"));
    onTestThread = true;
    refusedOffTestThreadAbove.store(1 << 20);
    testing::internal::CaptureStderr();
    long long heap = 0;
    const int status = renderHere(words, &heap);
    const std::string said = testing::internal::GetCapturedStderr();
    refusedOffTestThreadAbove.store(static_cast<size_t>(-1));
    onTestThread = false;
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find(": out of memory; " + dir + "/out/in"), std::string::npos) << said;
    // The files rendered on the test's own thread are whole; no other is
    // there, not even in part.
    for (const std::string& n : listing(dir + "/out")) EXPECT_EQ(n.find(".partial-"), std::string::npos) << n;
}

}  // namespace
