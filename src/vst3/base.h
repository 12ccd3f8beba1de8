// Scalar types, result codes, identifiers and the FUnknown slots of the VST 3
// binary interface, as this module declares them for itself.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t tresult;
typedef uint8_t TBool;
typedef char16_t TChar;
typedef char16_t char16;
typedef TChar String128[128];
typedef char TUID[16];
typedef const char* FIDString;
typedef uint32_t ParamID;
typedef double ParamValue;
typedef uint64_t SpeakerArrangement;
typedef int32_t MediaType;
typedef int32_t BusDirection;
typedef int32_t BusType;
typedef int32_t IoMode;
typedef int32_t UnitID;
typedef int16_t CtrlNumber;

constexpr UnitID kRootUnitId = 0;

static_assert(sizeof(tresult) == 4, "tresult is 32-bit");
static_assert(sizeof(TBool) == 1, "TBool is 8-bit");
static_assert(sizeof(TChar) == 2, "TChar is one UTF-16 unit");
static_assert(sizeof(String128) == 256, "String128 is 128 units");
static_assert(sizeof(TUID) == 16, "TUID is 16 bytes");
static_assert(sizeof(ParamValue) == 8, "ParamValue is a double");
static_assert(sizeof(SpeakerArrangement) == 8, "SpeakerArrangement is 64-bit");
static_assert(sizeof(CtrlNumber) == 2, "CtrlNumber is 16-bit");

// Result codes: the values hosts expect on each platform (COM HRESULTs on
// Windows, small integers elsewhere).
#if defined(_WIN32)
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kNoInterface = -1;
constexpr tresult kOutOfMemory = 6;
#endif

// A 16-byte identifier in this platform's byte layout. Linux and macOS store
// the four words most significant byte first; Windows uses the COM GUID order
// (first word and the two halves of the second word least significant byte
// first, the last eight bytes as on the other platforms).
struct Tuid {
    char bytes[16];
};
static_assert(sizeof(Tuid) == 16, "an identifier is 16 bytes");

constexpr Tuid makeTuid(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
    Tuid t{};
#if defined(_WIN32)
    t.bytes[0] = static_cast<char>(w1 & 0xFF);
    t.bytes[1] = static_cast<char>((w1 >> 8) & 0xFF);
    t.bytes[2] = static_cast<char>((w1 >> 16) & 0xFF);
    t.bytes[3] = static_cast<char>((w1 >> 24) & 0xFF);
    t.bytes[4] = static_cast<char>((w2 >> 16) & 0xFF);
    t.bytes[5] = static_cast<char>((w2 >> 24) & 0xFF);
    t.bytes[6] = static_cast<char>(w2 & 0xFF);
    t.bytes[7] = static_cast<char>((w2 >> 8) & 0xFF);
#else
    t.bytes[0] = static_cast<char>((w1 >> 24) & 0xFF);
    t.bytes[1] = static_cast<char>((w1 >> 16) & 0xFF);
    t.bytes[2] = static_cast<char>((w1 >> 8) & 0xFF);
    t.bytes[3] = static_cast<char>(w1 & 0xFF);
    t.bytes[4] = static_cast<char>((w2 >> 24) & 0xFF);
    t.bytes[5] = static_cast<char>((w2 >> 16) & 0xFF);
    t.bytes[6] = static_cast<char>((w2 >> 8) & 0xFF);
    t.bytes[7] = static_cast<char>(w2 & 0xFF);
#endif
    t.bytes[8] = static_cast<char>((w3 >> 24) & 0xFF);
    t.bytes[9] = static_cast<char>((w3 >> 16) & 0xFF);
    t.bytes[10] = static_cast<char>((w3 >> 8) & 0xFF);
    t.bytes[11] = static_cast<char>(w3 & 0xFF);
    t.bytes[12] = static_cast<char>((w4 >> 24) & 0xFF);
    t.bytes[13] = static_cast<char>((w4 >> 16) & 0xFF);
    t.bytes[14] = static_cast<char>((w4 >> 8) & 0xFF);
    t.bytes[15] = static_cast<char>(w4 & 0xFF);
    return t;
}

// Two identifiers are equal when all 16 bytes are equal.
inline bool tuidEqual(const char* a, const Tuid& b) {
    for (int i = 0; i < 16; ++i) {
        if (a[i] != b.bytes[i]) return false;
    }
    return true;
}

// The three slots that begin every interface table. [any thread, any state]
// Hosts add and drop references from several threads at once, so the
// module's objects change their counts atomically (objects/counted.h).
#define VST3_FUNKNOWN_SLOTS(Self)                                         \
    tresult (*queryInterface)(Self * self, const char* iid, void** obj); \
    uint32_t (*addRef)(Self * self);                                     \
    uint32_t (*release)(Self * self)

struct FUnknown;
struct FUnknownVtbl {
    VST3_FUNKNOWN_SLOTS(FUnknown);
};
struct FUnknown {
    const FUnknownVtbl* lpVtbl;
};

// Slot k of a table of function pointers lies k pointer widths in.
#define VST3_SLOT(Vtbl, field, k) \
    static_assert(offsetof(Vtbl, field) == (k) * sizeof(void*), #Vtbl "::" #field " is slot " #k)

VST3_SLOT(FUnknownVtbl, queryInterface, 0);
VST3_SLOT(FUnknownVtbl, addRef, 1);
VST3_SLOT(FUnknownVtbl, release, 2);
