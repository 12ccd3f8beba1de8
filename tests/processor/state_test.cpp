// The component state: getState and setState.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "processor_fixture.h"

namespace {

using host::MemoryStream;
using proctest::loadState;
using proctest::Processor;
using proctest::saveState;
using proctest::stateBytes;

// Tests saving and loading of the eight-byte state, cutoff first and then Q, each a little-endian
// float. A good load goes into paramMirror and sets mirrorLoaded, while paramValues and the engine
// keep their old values; a save gives back what the mirror holds. Streams that fail, have the
// wrong length or carry a NaN must be refused as a whole. Snapshot copies values, mirror, flags
// and lock before such a call, so that one comparison afterwards shows a change in any of them.
struct Snapshot {
    float values[2], mirror[2];
    uint8_t synced, loaded, lock;
    explicit Snapshot(const Plugin* p)
        : values{p->paramValues[0], p->paramValues[1]},
          mirror{p->paramMirror[0], p->paramMirror[1]},
          synced(p->mirrorSynced),
          loaded(p->mirrorLoaded),
          lock(p->syncLock) {}
    bool operator==(const Snapshot& o) const {
        // Floats are compared by their bytes, because == would call a NaN unequal to itself and
        // would miss a change from 0.0 to -0.0.
        return std::memcmp(values, o.values, sizeof values) == 0 && std::memcmp(mirror, o.mirror, sizeof mirror) == 0 &&
               synced == o.synced && loaded == o.loaded && lock == o.lock;
    }
};

TEST(ComponentState, DefaultBytes) {
    Processor p;
    // Read from the low byte up, these are 0x447A0000, which is 1000.0, and 0x3F000000, which is
    // 0.5.
    const std::vector<uint8_t> defaults = {0x00, 0x00, 0x7A, 0x44, 0x00, 0x00, 0x00, 0x3F};
    EXPECT_EQ(saveState(p), defaults);  // from creation on
    FUnknown context{nullptr};
    p.initialize(&context);
    MemoryStream s;
    EXPECT_EQ(p.getState(s.stream()), kResultOk);
    EXPECT_EQ(s.bytes, defaults);
    // Both values go out in a single write call.
    EXPECT_EQ(s.writes, 1);
    EXPECT_EQ(p.plugin->mirrorSynced, 0);
    EXPECT_EQ(p.plugin->syncLock, 0);
}

TEST(ComponentState, RoundTripWithoutTouchingValuesOrEngine) {
    Processor p;
    const Engine engineBefore = p.plugin->engine;
    MemoryStream in({0x00, 0x00, 0xFA, 0x43, 0x00, 0x00, 0x00, 0x40});  // 500, 2
    EXPECT_EQ(p.setState(in.stream()), kResultOk);
    EXPECT_EQ(in.position, 8);  // left at its end
    EXPECT_EQ(saveState(p), in.bytes);
    // The load leaves the processor's own values at their defaults; a later process call takes
    // them over from the mirror.
    EXPECT_EQ(p.plugin->paramValues[0], 1000.0f);
    EXPECT_EQ(p.plugin->paramValues[1], 0.5f);
    EXPECT_TRUE(proctest::engineSame(p.plugin->engine, engineBefore));
    EXPECT_EQ(p.plugin->mirrorSynced, 0);
    EXPECT_EQ(p.plugin->mirrorLoaded, 1);

    // Values in range come back bit for bit; a second processor reads the first's.
    Processor q;
    // 123.456 has no exact float, so a detour through text or a normalized value could change its
    // last bits. Both numbers lie in range, so clamping leaves them alone.
    MemoryStream saved(stateBytes(123.456f, 7.125f));
    ASSERT_EQ(q.setState(saved.stream()), kResultOk);
    MemoryStream again;
    ASSERT_EQ(q.getState(again.stream()), kResultOk);
    EXPECT_EQ(again.bytes, saved.bytes);
}

TEST(ComponentState, LoadedValuesAreClamped) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float cutoffIn, qIn, cutoffOut, qOut;
    };
    // Cutoff is held to 20 to 20000 and Q to 0.5 to 10, each on its own. Infinities are clamped
    // like other numbers, not refused as a NaN is.
    const Case cases[] = {
        {5.0f, 2.0f, 20.0f, 2.0f},      {inf, 2.0f, 20000.0f, 2.0f},  {-inf, 2.0f, 20.0f, 2.0f},
        {500.0f, 0.25f, 500.0f, 0.5f},  {500.0f, 12.0f, 500.0f, 10.0f}, {-0.0f, -inf, 20.0f, 0.5f},
        {20000.5f, 10.0f, 20000.0f, 10.0f},
    };
    for (const Case& c : cases) {
        Processor p;
        ASSERT_EQ(loadState(p, c.cutoffIn, c.qIn), kResultOk);
        EXPECT_EQ(p.plugin->paramMirror[0], c.cutoffOut) << c.cutoffIn;
        EXPECT_EQ(p.plugin->paramMirror[1], c.qOut) << c.qIn;
    }
}

TEST(ComponentState, RefusedStreamsChangeNothing) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // One NaN refuses both values, even when the other is good. The zero-filled entries are
    // refused for their length: 4, 7, 9 or 16 bytes instead of 8.
    std::vector<std::vector<uint8_t>> refused = {
        stateBytes(500.0f, nan), stateBytes(nan, 2.0f), stateBytes(nan, nan), {}, std::vector<uint8_t>(4, 0),
        std::vector<uint8_t>(7, 0), std::vector<uint8_t>(9, 0), std::vector<uint8_t>(16, 0),
    };
    // A signalling NaN is a NaN too.
    refused.push_back({0x01, 0x00, 0x80, 0x7F, 0x00, 0x00, 0x00, 0x40});
    for (size_t k = 0; k < refused.size(); ++k) {
        SCOPED_TRACE(k);
        Processor p;
        // Values other than the defaults, so that a refused load which reset the mirror to 1000
        // and 0.5 would show as well.
        ASSERT_EQ(loadState(p, 300.0f, 3.0f), kResultOk);
        p.plugin->mirrorSynced = 1;  // flags as an intake left them, so a change would show
        p.plugin->mirrorLoaded = 0;
        const Snapshot before(p.plugin);
        MemoryStream s(refused[k]);
        EXPECT_EQ(p.setState(s.stream()), kResultFalse);
        EXPECT_TRUE(Snapshot(p.plugin) == before);
    }
    Processor p;
    EXPECT_EQ(p.setState(nullptr), kResultFalse);
    EXPECT_EQ(p.getState(nullptr), kResultFalse);
}

TEST(ComponentState, StreamFaults) {
    enum Fault { SeekEnd, Tell, SeekSet, ShortRead, LongRead, ReadLiesAboutLength };
    // Each fault breaks one step of the load: seek to the end, tell, seek back, or read.
    for (Fault fault : {SeekEnd, Tell, SeekSet, ShortRead, LongRead, ReadLiesAboutLength}) {
        SCOPED_TRACE(fault);
        Processor p;
        const Snapshot before(p.plugin);
        MemoryStream s(stateBytes(500.0f, 2.0f));
        switch (fault) {
            case SeekEnd: s.seekEndResult = kResultFalse; break;
            case Tell: s.tellResult = kInvalidArgument; break;
            case SeekSet: s.seekSetResult = kResultFalse; break;
            case ShortRead: s.readShortBy = 1; break;
            // The count must match exactly: 9 reported bytes are refused just like 7.
            case LongRead: s.readReportExtra = 1; break;
            case ReadLiesAboutLength: s.tellOffset = 4; break;  // tell promises 12 bytes
        }
        EXPECT_EQ(p.setState(s.stream()), kResultFalse);
        EXPECT_TRUE(Snapshot(p.plugin) == before);
    }
    // The result code of read is not what decides; the count is.
    Processor p;
    MemoryStream s(stateBytes(500.0f, 2.0f));
    s.readResult = kResultFalse;
    EXPECT_EQ(p.setState(s.stream()), kResultOk);
    EXPECT_EQ(p.plugin->paramMirror[0], 500.0f);
}

TEST(ComponentState, StreamAtItsEndIsReadFromTheStart) {
    Processor p;
    MemoryStream s(stateBytes(500.0f, 2.0f));
    // As after a save, the position is behind the last byte. A load that read from there without
    // seeking back would get nothing.
    s.position = 8;
    EXPECT_EQ(p.setState(s.stream()), kResultOk);
    EXPECT_EQ(p.plugin->paramMirror[0], 500.0f);
    EXPECT_EQ(p.plugin->paramMirror[1], 2.0f);
    EXPECT_EQ(s.position, 8);
}

TEST(ComponentState, ShortWriteIsAFailure) {
    // With a limit of 4 the cutoff is written whole and Q is missing, which still counts as a
    // failure.
    for (int32_t limit : {0, 4, 7}) {
        Processor p;
        MemoryStream s;
        s.writeLimit = limit;
        EXPECT_EQ(p.getState(s.stream()), kResultFalse) << limit;
        EXPECT_EQ(s.writes, 1);  // not retried
        EXPECT_EQ(p.plugin->mirrorSynced, 0);
        // The failure path must free the lock too, or the next state call would wait forever.
        EXPECT_EQ(p.plugin->syncLock, 0);
    }
    // A full count with a failing result code is a success: the count decides.
    Processor p;
    MemoryStream s;
    s.writeResult = kResultFalse;
    EXPECT_EQ(p.getState(s.stream()), kResultOk);
}

// A stream whose read reports a byte more than it delivers: the byte it never
// wrote reads as zero (see the state format's reader), so Q's missing top byte
// makes it a tiny number, clamped to 0.5.
TEST(ComponentState, BytesReportedButNotDeliveredReadAsZero) {
    Processor p;
    MemoryStream again(stateBytes(500.0f, 10.0f));
    again.readShortBy = 1;
    // Seven bytes arrive but eight are reported, so the count passes. 10.0 is stored as 00 00 20
    // 41; without the 41 it reads as 0x00200000, about 2.9e-39.
    again.readReportExtra = 1;
    EXPECT_EQ(p.setState(again.stream()), kResultOk);
    EXPECT_EQ(saveState(p), stateBytes(500.0f, 0.5f));
}

}  // namespace
