// The component state's format: reading a host stream with stateRead, and
// the bytes that encode and decode the two values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "vst3host/memory_stream.h"
#include "vst3host/state_bytes.h"
#include "params/state_format.h"

namespace {

using host::MemoryStream;
using host::stateBytes;

// What stateRead makes of a stream, its head buffer filled with 0xEE first
// so that bytes it leaves alone would show.
struct HeadRead {
    int result;
    int64_t length;
    std::vector<uint8_t> head;
};

HeadRead readHead(MemoryStream& s) {
    uint8_t head[stateHeadSize];
    std::memset(head, 0xEE, sizeof head);
    int64_t length = 0;
    const int result = stateRead(s.stream(), head, &length);
    return {result, length, std::vector<uint8_t>(head, head + stateHeadSize)};
}

TEST(StateRead, WholeStreamFromItsStart) {
    MemoryStream s({1, 2, 3, 4, 5});
    s.position = 3;
    const HeadRead r = readHead(s);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.length, 5);
    EXPECT_EQ(r.head, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(s.position, 5);

    // Length 0 or less: success with that length and nothing read.
    for (int64_t offset : {0, -3}) {
        MemoryStream e;
        e.tellOffset = offset;
        const HeadRead empty = readHead(e);
        ASSERT_EQ(empty.result, 0);
        EXPECT_EQ(empty.length, offset);
        EXPECT_EQ(e.reads, 0);
    }

    MemoryStream bad({1, 2, 3});
    bad.readShortBy = 2;
    EXPECT_EQ(readHead(bad).result, -1);
}

// Past the head the stream is read through in pieces, so a fault anywhere in
// it is seen; a claim above the limit is refused before anything is read.
TEST(StateRead, LengthsUpToTheLimitAreReadThroughAndLongerClaimsRefusedUnread) {
    struct Case {
        int64_t bytes;       // what the stream holds
        int64_t tellOffset;  // what its tell adds to that
        int32_t readShortBy;
        int expect;
        bool readsAnything;
    };
    const Case cases[] = {
        {12, 0, 0, 0, true},
        {8 + 4096 + 1, 0, 0, 0, true},
        {stateReadLimit, 0, 0, 0, true},
        {stateReadLimit, 0, 1, -1, true},     // short already in the head
        {stateReadLimit, 1, 0, -1, false},    // one byte above the limit
        {8, int64_t{1} << 62, 0, -1, false},  // a claim of 2^62 bytes
        {8, INT64_MAX - 8, 0, -1, false},
        {5000, 1, 0, -1, true},  // claims one byte more than it has: the last piece is short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " + " << c.tellOffset);
        MemoryStream s(std::vector<uint8_t>(static_cast<size_t>(c.bytes), 0x5A));
        s.tellOffset = c.tellOffset;
        s.readShortBy = c.readShortBy;
        const HeadRead r = readHead(s);
        EXPECT_EQ(r.result, c.expect);
        EXPECT_EQ(s.reads > 0, c.readsAnything);
        if (c.expect == 0) {
            EXPECT_EQ(r.length, c.bytes);
            EXPECT_EQ(s.position, c.bytes);
            EXPECT_EQ(r.head, std::vector<uint8_t>(8, 0x5A));
        }
    }
}

// A stream whose read reports a byte more than it delivers: the byte it never
// wrote reads as zero, not as whatever the memory held.
TEST(StateRead, BytesReportedButNotDeliveredReadAsZero) {
    MemoryStream s(stateBytes(500.0f, 10.0f));
    s.readShortBy = 1;
    s.readReportExtra = 1;
    const HeadRead r = readHead(s);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.length, 8);
    std::vector<uint8_t> want = stateBytes(500.0f, 10.0f);
    want[7] = 0;
    EXPECT_EQ(r.head, want);
}

}  // namespace
