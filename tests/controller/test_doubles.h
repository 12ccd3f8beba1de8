// Host objects for driving the controller directly: a stream over bytes in
// memory and a component handler that counts what is done to it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vst3/edit_controller.h"
#include "vst3/host.h"

// A readable stream over a byte vector. shortRead makes every read deliver
// one byte less than asked; failSeek makes seek answer kResultFalse.
struct TestStream {
    // Must stay the first member: of() casts the IBStream pointer each callback receives straight
    // back to a TestStream.
    IBStream base;
    std::vector<uint8_t> bytes;
    int64_t position = 0;
    bool shortRead = false;
    bool failSeek = false;
    // Counts read, write, seek and tell, including calls that fail; queryInterface, addRef and
    // release are left out.
    int calls = 0;

    explicit TestStream(std::vector<uint8_t> data = {}) : base{&vtbl}, bytes(std::move(data)) {}
    IBStream* stream() { return &base; }

    static TestStream* of(IBStream* s) { return reinterpret_cast<TestStream*>(s); }
    static tresult queryInterface(IBStream*, const char*, void** obj) {
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32_t addRef(IBStream*) { return 1; }
    static uint32_t release(IBStream*) { return 1; }
    static tresult read(IBStream* s, void* buffer, int32_t n, int32_t* got) {
        TestStream* t = of(s);
        ++t->calls;
        int64_t available = static_cast<int64_t>(t->bytes.size()) - t->position;
        // Clips to what is left. With 8 bytes, position 6 and n 4, count is 2, or 1 with
        // shortRead. The result is kResultOk either way, so a caller learns of a short read only
        // from got.
        int64_t count = n < available ? n : available;
        if (t->shortRead && count > 0) --count;
        // After a seek past the end available is negative; the read then delivers nothing and
        // position stays put.
        if (count < 0) count = 0;
        std::memcpy(buffer, t->bytes.data() + t->position, static_cast<size_t>(count));
        t->position += count;
        if (got != nullptr) *got = static_cast<int32_t>(count);
        return kResultOk;
    }
    static tresult write(IBStream* s, void*, int32_t, int32_t* written) {
        ++of(s)->calls;
        if (written != nullptr) *written = 0;
        return kResultFalse;
    }
    static tresult seek(IBStream* s, int64_t pos, int32_t mode, int64_t* result) {
        TestStream* t = of(s);
        ++t->calls;
        if (t->failSeek) return kResultFalse;
        // Any mode other than end or current counts from the start. With 8 bytes, kIBSeekEnd and
        // pos -4 give position 4.
        const int64_t base = mode == kIBSeekEnd ? static_cast<int64_t>(t->bytes.size())
                             : mode == kIBSeekCur ? t->position
                                                  : 0;
        t->position = base + pos;
        if (result != nullptr) *result = t->position;
        return kResultOk;
    }
    static tresult tell(IBStream* s, int64_t* pos) {
        ++of(s)->calls;
        *pos = of(s)->position;
        return kResultOk;
    }
    static constexpr IBStreamVtbl vtbl = {queryInterface, addRef, release, read, write, seek, tell};
};

// The eight state bytes of two floats, little-endian.
inline std::vector<uint8_t> stateBytes(float cutoff, float q) {
    std::vector<uint8_t> out(8);
    uint32_t bits[2];
    std::memcpy(&bits[0], &cutoff, 4);
    std::memcpy(&bits[1], &q, 4);
    // Shifting makes the order independent of the machine's own. For i = 5 it takes bits[1] >> 8,
    // the second lowest byte of q; a cutoff of 1.0f, 0x3F800000, gives 00 00 80 3F.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits[i / 4] >> (8 * (i % 4)));
    return out;
}

// A component handler that counts addRef and release and any other call.
struct CountingHandler {
    IComponentHandler base;
    int addRefs = 0;
    int releases = 0;
    int otherCalls = 0;

    CountingHandler() : base{&vtbl} {}
    IComponentHandler* handler() { return &base; }
    // 0 once each addRef is matched by a release, negative after more releases than addRefs.
    int held() const { return addRefs - releases; }

    static CountingHandler* of(IComponentHandler* h) { return reinterpret_cast<CountingHandler*>(h); }
    static tresult queryInterface(IComponentHandler* h, const char*, void** obj) {
        ++of(h)->otherCalls;
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32_t addRef(IComponentHandler* h) { return static_cast<uint32_t>(++of(h)->addRefs); }
    // Returns the number of releases so far, not the references left, and never destroys the
    // handler.
    static uint32_t release(IComponentHandler* h) { return static_cast<uint32_t>(++of(h)->releases); }
    static tresult edit(IComponentHandler* h, ParamID) {
        ++of(h)->otherCalls;
        return kResultOk;
    }
    static tresult perform(IComponentHandler* h, ParamID, ParamValue) {
        ++of(h)->otherCalls;
        return kResultOk;
    }
    static tresult restart(IComponentHandler* h, int32_t) {
        ++of(h)->otherCalls;
        return kResultOk;
    }
    // edit fills both the begin and the end slot, so the two are counted alike.
    static constexpr IComponentHandlerVtbl vtbl = {queryInterface, addRef, release, edit, perform, edit, restart};
};
