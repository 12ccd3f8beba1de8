// Heap use of the processor, seen through an interposed malloc family: none
// on the audio thread, kOutOfMemory and kResultFalse when the heap fails, and
// no leak on any state path. Interposing the allocator does not mix with the
// sanitizers' own, so these tests skip there.
#include <atomic>
#include <cstddef>
#include <cmath>
#include <cstdlib>

#include "controller/controller.h"
#include "params/state_format.h"
#include "processor_fixture.h"
#include "support/libc_heap.h"
#include "support/sanitized.h"

namespace {
// kOutOfMemory as a host of this platform knows it (an HRESULT on Windows).
#if defined(_WIN32)
constexpr tresult hostOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
constexpr tresult hostOutOfMemory = 6;
#endif

std::atomic<bool> watching{false};
std::atomic<bool> failing{false};
std::atomic<long> allocations{0};
std::atomic<long> releases{0};
}  // namespace

#if defined(_WIN32)
#include <windows.h>

// The C runtime's own malloc family, found in msvcrt.dll; this program's
// definitions below replace the import thunks that code linked into it would
// otherwise call. The addresses are looked up at the first call (plain
// pointers: a guarded static could itself allocate).
namespace {
void* (*realMalloc)(size_t) = nullptr;
void* (*realCalloc)(size_t, size_t) = nullptr;
void* (*realRealloc)(void*, size_t) = nullptr;
void (*realFree)(void*) = nullptr;

template <typename Fn>
Fn crt(Fn* slot, const char* name) {
    if (*slot == nullptr) {
        *slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), name)));
    }
    return *slot;
}
bool takeAllocation() {
    if (!watching.load(std::memory_order_relaxed)) return true;
    allocations.fetch_add(1, std::memory_order_relaxed);
    return !failing.load(std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
    return takeAllocation() ? crt(&realMalloc, "malloc")(n) : nullptr;
}
void* calloc(size_t k, size_t n) {
    return takeAllocation() ? crt(&realCalloc, "calloc")(k, n) : nullptr;
}
void* realloc(void* p, size_t n) {
    return takeAllocation() ? crt(&realRealloc, "realloc")(p, n) : nullptr;
}
void free(void* p) {
    if (p != nullptr && watching.load(std::memory_order_relaxed)) releases.fetch_add(1, std::memory_order_relaxed);
    crt(&realFree, "free")(p);
}
}
#elif !defined(PHASECURL_TEST_SANITIZED)
extern "C" {
static bool takeAllocation() {
    if (!watching.load(std::memory_order_relaxed)) return true;
    allocations.fetch_add(1, std::memory_order_relaxed);
    return !failing.load(std::memory_order_relaxed);
}

void* malloc(size_t n) {
    return takeAllocation() ? __libc_malloc(n) : nullptr;
}
void* calloc(size_t k, size_t n) {
    return takeAllocation() ? __libc_calloc(k, n) : nullptr;
}
void* realloc(void* p, size_t n) {
    return takeAllocation() ? __libc_realloc(p, n) : nullptr;
}
void* memalign(size_t a, size_t n) {
    return takeAllocation() ? __libc_memalign(a, n) : nullptr;
}
void* aligned_alloc(size_t a, size_t n) {
    return takeAllocation() ? __libc_memalign(a, n) : nullptr;
}
int posix_memalign(void** out, size_t a, size_t n) {
    if (!takeAllocation()) return 12;  // ENOMEM
    *out = __libc_memalign(a, n);
    return *out != nullptr ? 0 : 12;
}
void free(void* p) {
    if (p != nullptr && watching.load(std::memory_order_relaxed)) releases.fetch_add(1, std::memory_order_relaxed);
    __libc_free(p);
}
}
#endif

namespace {

using host::MemoryStream;
using host::ParamChanges;
using proctest::Block;
using proctest::Processor;

// Counts heap calls made by f.
template <typename F>
void watch(F f, bool fail = false) {
    allocations = 0;
    releases = 0;
    failing = fail;
    watching = true;
    f();
    watching = false;
    failing = false;
}

#define SKIP_WHEN_SANITIZED()                                                 \
    do {                                                                      \
        if (sanitized) GTEST_SKIP() << "the sanitizer owns the allocator";    \
    } while (0)

#if defined(PHASECURL_TEST_SANITIZED)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

TEST(AudioThreadHeap, ProcessNeverAllocates) {
    SKIP_WHEN_SANITIZED();
    Processor p;
    p.start(48000.0);
    ParamChanges changes;
    auto& cutoff = changes.add(paramIdCutoff, {{0, 0.3}, {17, 0.6}});
    auto& q = changes.add(paramIdQ, {{5, 0.2}, {40, 0.9}});
    changes.add(114, {{0, 0.5}});  // an ID that names no parameter
    Block block(64, changes.changes());
    block.input[0] = 1.0f;
    ASSERT_EQ(proctest::loadState(p, 700.0f, 3.0f), kResultOk);  // a catch-up waits
    Block silent(64, changes.changes());
    watch([&] {
        for (int i = 0; i < 200; ++i) {
            cutoff.points[0].value = (i % 10) / 10.0;
            q.points[1].value = (i % 3) / 3.0;
            p.process(&block.data);
        }
        p.plugin->busesActive = 0;  // the silence path
        p.process(&silent.data);
    });
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(releases.load(), 0);
}

TEST(AudioThreadHeap, FailingHeap) {
    SKIP_WHEN_SANITIZED();
    void* obj = reinterpret_cast<void*>(0x99);
    tresult r = kResultOk;
    watch([&] { r = pluginCreateInstance(Steinberg_Vst_IComponent_iid.bytes, &obj); }, true);
    EXPECT_EQ(r, hostOutOfMemory);
    EXPECT_EQ(obj, reinterpret_cast<void*>(0x99));
    EXPECT_EQ(allocations.load(), 1);

    Processor p;
    ASSERT_EQ(proctest::loadState(p, 700.0f, 3.0f), kResultOk);
    MemoryStream out;
    watch([&] { r = p.getState(out.stream()); }, true);
    EXPECT_EQ(r, kResultFalse);
    EXPECT_EQ(out.writes, 0);
    EXPECT_EQ(p.plugin->syncLock, 0);

    // setState needs no heap: a failing one changes nothing for it.
    MemoryStream in(proctest::stateBytes(500.0f, 2.0f));
    watch([&] { r = p.setState(in.stream()); }, true);
    EXPECT_EQ(r, kResultOk);
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(p.plugin->paramMirror[0], 500.0f);
}

// Whatever length a stream claims, reading it allocates nothing; a claim of
// 2^62 bytes is refused before a byte is read.
TEST(AudioThreadHeap, StateLengthClaimsCostNoMemory) {
    SKIP_WHEN_SANITIZED();
    Processor p;
    void* obj = nullptr;
    ASSERT_EQ(controllerCreateInstance(Steinberg_Vst_IEditController_iid.bytes, &obj), kResultOk);
    IEditController* ec = static_cast<IEditController*>(obj);
    for (int64_t claim : {int64_t{1} << 62, int64_t{3} << 30, int64_t{64} << 30}) {
        SCOPED_TRACE(claim);
        MemoryStream in(proctest::stateBytes(500.0f, 2.0f));
        MemoryStream toController(proctest::stateBytes(500.0f, 2.0f));
        in.tellOffset = toController.tellOffset = claim - 8;
        tresult processor = kResultOk, controller = kResultOk;
        watch([&] {
            processor = p.setState(in.stream());
            controller = ec->lpVtbl->setComponentState(ec, toController.stream());
        });
        EXPECT_EQ(processor, kResultFalse);
        EXPECT_EQ(controller, kResultFalse);
        EXPECT_EQ(allocations.load(), 0);
        EXPECT_EQ(in.reads + toController.reads, 0);
    }
    // A stream of the longest length read through is judged by its bytes.
    std::vector<uint8_t> longState = proctest::stateBytes(500.0f, 2.0f);
    longState.resize(static_cast<size_t>(stateReadLimit), 0);
    MemoryStream longStream(longState);
    tresult r = kResultFalse;
    watch([&] { r = ec->lpVtbl->setComponentState(ec, longStream.stream()); });
    EXPECT_EQ(r, kResultOk);
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(ec->lpVtbl->release(ec), 0u);
}

// Every path of the state calls gives back what it took.
TEST(AudioThreadHeap, StateCallsLeakNothing) {
    SKIP_WHEN_SANITIZED();
    Processor p;
    enum Fault { None, ShortRead, LongRead, WrongLength, NaNValue, ShortWrite };
    for (Fault fault : {None, ShortRead, LongRead, WrongLength, NaNValue, ShortWrite}) {
        SCOPED_TRACE(fault);
        MemoryStream in(fault == WrongLength ? std::vector<uint8_t>(9, 0)
                                             : proctest::stateBytes(fault == NaNValue ? std::nanf("") : 500.0f, 2.0f));
        in.readShortBy = fault == ShortRead ? 3 : 0;
        in.readReportExtra = fault == LongRead ? 1 : 0;
        MemoryStream out;
        out.bytes.reserve(16);
        out.writeLimit = fault == ShortWrite ? 4 : -1;
        watch([&] {
            p.setState(in.stream());
            p.getState(out.stream());
        });
        EXPECT_GT(allocations.load(), 0);
        EXPECT_EQ(allocations.load(), releases.load());
    }
}

}  // namespace
