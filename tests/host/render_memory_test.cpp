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
#include "render_files.h"
#include "support/libc_heap.h"
#include "support/sanitized.h"

namespace {
std::atomic<long long> inUse{0};
std::atomic<long long> peak{0};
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

// The peak heap in use during one render, above what was in use before it.
long long peakOfRender(const std::string& in, const std::string& out, const char* extra) {
    std::vector<std::string> words = {PHASECURL_BUNDLE_DIR, in, out, "--quiet", "--ramp", "cutoff=100:10000", extra};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    const long long before = inUse.load();
    peak.store(before);
    EXPECT_EQ(renderCommand(static_cast<int>(argv.size()), argv.data()), 0);
    return peak.load() - before;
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

}  // namespace
