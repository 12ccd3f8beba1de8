// What a host sees of the loaded module, compared with values written out
// here from the VST 3 interface as hosts know it: class and interface
// identifiers, result codes, record fields and flags. None of them comes from
// the module's own headers, so a wrong constant there (an identifier off by one
// byte, kCanAutomate with the read-only bit) cannot hide behind a test that
// reads the same constant. Records are read as bytes at their published
// offsets; only the method tables are the project's declarations.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vst3host/memory_stream.h"
#include "vst3host/module.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/factory.h"

namespace {

// Result codes as a host of this platform knows them.
#if defined(_WIN32)
constexpr int32_t rOk = 0;
constexpr int32_t rFalse = 1;
constexpr int32_t rInvalidArgument = static_cast<int32_t>(0x80070057u);
constexpr int32_t rNotImplemented = static_cast<int32_t>(0x80004001u);
constexpr int32_t rNoInterface = static_cast<int32_t>(0x80004002u);
#else
constexpr int32_t rOk = 0;
constexpr int32_t rFalse = 1;
constexpr int32_t rInvalidArgument = 2;
constexpr int32_t rNotImplemented = 3;
constexpr int32_t rNoInterface = -1;
#endif

using Id = std::array<unsigned char, 16>;

// The 16 bytes a host of this platform passes for an identifier given as
// four words: on Windows the COM GUID order, elsewhere each word most
// significant byte first.
Id hostLayout(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
    Id b{};
    const uint32_t words[4] = {w1, w2, w3, w4};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) b[4 * i + k] = static_cast<unsigned char>(words[i] >> (24 - 8 * k));
#if defined(_WIN32)
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
    std::swap(b[4], b[5]);
    std::swap(b[6], b[7]);
#endif
    return b;
}

struct Interface {
    const char* name;
    Id id;
};

const Interface iFUnknown{"FUnknown", hostLayout(0x00000000, 0x00000000, 0xC0000000, 0x00000046)};
const Interface iPluginBase{"IPluginBase", hostLayout(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625)};
const Interface iPluginFactory{"IPluginFactory", hostLayout(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F)};
const Interface iPluginFactory2{"IPluginFactory2", hostLayout(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB)};
const Interface iPluginFactory3{"IPluginFactory3", hostLayout(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931)};
const Interface iComponent{"IComponent", hostLayout(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802)};
const Interface iAudioProcessor{"IAudioProcessor", hostLayout(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D)};
const Interface iProcessContextRequirements{"IProcessContextRequirements",
                                            hostLayout(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0)};
const Interface iEditController{"IEditController", hostLayout(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E)};
const Interface iMidiMapping{"IMidiMapping", hostLayout(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5)};

const Interface* const allInterfaces[] = {&iFUnknown,       &iPluginBase,     &iPluginFactory,
                                          &iPluginFactory2, &iPluginFactory3, &iComponent,
                                          &iAudioProcessor, &iProcessContextRequirements, &iEditController,
                                          &iMidiMapping};

const Id pluginCid = hostLayout(0x89A2E5DB, 0x96114130, 0xA2B45D1C, 0xA20B4D92);
const Id controllerCid = hostLayout(0x36C5C270, 0x1B434536, 0xAA35B720, 0xB9E9CE47);

const char* chars(const Id& id) {
    return reinterpret_cast<const char*>(id.data());
}

// Little-endian fields of a record read as bytes.
int32_t int32At(const unsigned char* r, size_t offset) {
    int32_t v;
    std::memcpy(&v, r + offset, 4);
    return v;
}
uint64_t uint64At(const unsigned char* r, size_t offset) {
    uint64_t v;
    std::memcpy(&v, r + offset, 8);
    return v;
}
// A String128 at offset: the text, then zero units to its end.
void expectText128(const unsigned char* r, size_t offset, const char* ascii, const char* what) {
    const size_t n = std::strlen(ascii);
    for (size_t i = 0; i < 128; ++i) {
        char16_t unit;
        std::memcpy(&unit, r + offset + 2 * i, 2);
        ASSERT_EQ(unit, i < n ? static_cast<char16_t>(ascii[i]) : u'\0') << what << " unit " << i;
    }
}

// What queryInterface on an object answers for one identifier: the interface
// pointer this many pointer widths past the object's address, or nothing.
constexpr int none = -1;
struct Answer {
    const Interface* iid;
    int slot;
};

// Queries every identifier a host may ask for through the object's address;
// each answer must be as listed (unlisted identifiers: none), and each
// identifier with one byte off is refused. Counted objects are released
// again after every successful query.
void expectAnswers(void* object, const std::vector<Answer>& answers, bool counted) {
    auto query = [object](const char* iid, void** out) {
        FUnknown* u = static_cast<FUnknown*>(object);
        return u->lpVtbl->queryInterface(u, iid, out);
    };
    for (const Interface* i : allInterfaces) {
        SCOPED_TRACE(i->name);
        int slot = none;
        for (const Answer& a : answers)
            if (a.iid == i) slot = a.slot;
        void* out = &out;
        const int32_t r = query(chars(i->id), &out);
        if (slot == none) {
            EXPECT_EQ(r, rNoInterface);
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_EQ(r, rOk);
        EXPECT_EQ(out, static_cast<void*>(static_cast<char*>(object) + slot * sizeof(void*)));
        if (counted) static_cast<FUnknown*>(out)->lpVtbl->release(static_cast<FUnknown*>(out));
        for (int byte : {0, 15}) {
            Id nearMiss = i->id;
            nearMiss[byte] ^= 1;
            void* missed = &missed;
            EXPECT_EQ(query(chars(nearMiss), &missed), rNoInterface) << "byte " << byte;
            EXPECT_EQ(missed, nullptr);
        }
    }
}

class HostConstants : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(module.openBundle(PHASECURL_BUNDLE_DIR, &error)) << error;
        f = module.factory();
    }
    // createInstance with literal identifiers; the pointer it gives, or null.
    void* create(const Id& cid, const Interface& iid, int32_t* result = nullptr) {
        void* obj = nullptr;
        const int32_t r = f->lpVtbl->createInstance(f, chars(cid), chars(iid.id), &obj);
        if (result != nullptr) *result = r;
        return r == rOk ? obj : nullptr;
    }

    host::Module module;
    IPluginFactory3* f = nullptr;
};

TEST_F(HostConstants, IdentifiersAreLaidOutAsHostsPassThem) {
    // The published example of IComponent's bytes on each platform.
#if defined(_WIN32)
    const Id want = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
#else
    const Id want = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
#endif
    EXPECT_EQ(iComponent.id, want);
}

// Every interface each object answers, and only those, at the pointer a host
// expects; createInstance takes the identifiers its class is made through.
TEST_F(HostConstants, ObjectsAnswerTheInterfaceIdentifiersHostsAskFor) {
    expectAnswers(f, {{&iFUnknown, 0}, {&iPluginFactory, 0}, {&iPluginFactory2, 0}, {&iPluginFactory3, 0}}, false);

    struct Creation {
        const char* what;
        const Id* cid;
        std::vector<Answer> createdAs;  // the interfaces createInstance gives, and where
        std::vector<Answer> queries;    // what queryInterface answers on the object
    };
    const Creation creations[] = {
        {"processor",
         &pluginCid,
         {{&iFUnknown, 0}, {&iPluginBase, 0}, {&iComponent, 0}, {&iAudioProcessor, 1}, {&iProcessContextRequirements, 2}},
         {{&iFUnknown, 0}, {&iPluginBase, 0}, {&iComponent, 0}, {&iAudioProcessor, 1}, {&iProcessContextRequirements, 2}}},
        {"controller",
         &controllerCid,
         {{&iFUnknown, 0}, {&iPluginBase, 0}, {&iEditController, 0}},
         {{&iFUnknown, 0}, {&iPluginBase, 0}, {&iEditController, 0}, {&iMidiMapping, 1}}},
    };
    for (const Creation& c : creations) {
        SCOPED_TRACE(c.what);
        for (const Interface* i : allInterfaces) {
            SCOPED_TRACE(i->name);
            int slot = none;
            for (const Answer& a : c.createdAs)
                if (a.iid == i) slot = a.slot;
            int32_t r = 0;
            void* obj = create(*c.cid, *i, &r);
            if (slot == none) {
                EXPECT_EQ(r, rNoInterface);
                continue;
            }
            ASSERT_EQ(r, rOk);
            char* base = static_cast<char*>(obj) - slot * sizeof(void*);
            expectAnswers(base, c.queries, true);
            FUnknown* u = static_cast<FUnknown*>(obj);
            EXPECT_EQ(u->lpVtbl->release(u), 0u);
        }
    }
    // A class identifier with one byte off names no class.
    for (const Id* cid : {&pluginCid, &controllerCid}) {
        Id nearMiss = *cid;
        nearMiss[15] ^= 1;
        int32_t r = 0;
        EXPECT_EQ(create(nearMiss, iFUnknown, &r), nullptr);
        EXPECT_EQ(r, rNoInterface);
    }
}

TEST_F(HostConstants, ProcessorAnswersInPublishedValues) {
    IComponent* c = static_cast<IComponent*>(create(pluginCid, iComponent));
    ASSERT_NE(c, nullptr);
    IAudioProcessor* a = reinterpret_cast<IAudioProcessor*>(reinterpret_cast<char*>(c) + sizeof(void*));
    IProcessContextRequirements* pcr =
        reinterpret_cast<IProcessContextRequirements*>(reinterpret_cast<char*>(c) + 2 * sizeof(void*));
    FUnknown context{nullptr};
    EXPECT_EQ(c->lpVtbl->initialize(c, &context), rOk);
    EXPECT_EQ(c->lpVtbl->initialize(c, &context), rFalse);

    Id controller{};
    EXPECT_EQ(c->lpVtbl->getControllerClassId(c, reinterpret_cast<char*>(controller.data())), rOk);
    EXPECT_EQ(controller, controllerCid);

    // Media types kAudio 0, kEvent 1; directions kInput 0, kOutput 1.
    EXPECT_EQ(c->lpVtbl->getBusCount(c, 0, 0), 1);
    EXPECT_EQ(c->lpVtbl->getBusCount(c, 0, 1), 1);
    EXPECT_EQ(c->lpVtbl->getBusCount(c, 1, 0), 0);
    EXPECT_EQ(c->lpVtbl->getBusCount(c, 1, 1), 0);
    struct BusCase {
        int32_t direction;
        const char* name;
    };
    for (const BusCase& b : {BusCase{0, "Input"}, BusCase{1, "Output"}}) {
        SCOPED_TRACE(b.name);
        alignas(8) unsigned char info[276];
        std::memset(info, 0xFF, sizeof info);
        ASSERT_EQ(c->lpVtbl->getBusInfo(c, 0, b.direction, 0, reinterpret_cast<BusInfo*>(info)), rOk);
        EXPECT_EQ(int32At(info, 0), 0);             // mediaType kAudio
        EXPECT_EQ(int32At(info, 4), b.direction);   // direction
        EXPECT_EQ(int32At(info, 8), 1);             // channelCount
        expectText128(info, 12, b.name, "name");
        EXPECT_EQ(int32At(info, 268), 0);           // busType kMain
        EXPECT_EQ(int32At(info, 272), 1);           // flags kDefaultActive
        uint64_t arrangement = 0;
        EXPECT_EQ(a->lpVtbl->getBusArrangement(a, b.direction, 0, &arrangement), rOk);
        EXPECT_EQ(arrangement, 0x80000u);  // kSpeakerM
        EXPECT_EQ(c->lpVtbl->activateBus(c, 0, b.direction, 0, 1), rOk);
    }
    alignas(8) unsigned char untouched[276];
    EXPECT_EQ(c->lpVtbl->getBusInfo(c, 1, 0, 0, reinterpret_cast<BusInfo*>(untouched)), rInvalidArgument);
    EXPECT_EQ(c->lpVtbl->activateBus(c, 1, 0, 0, 1), rInvalidArgument);
    uint64_t mono = 0x80000, stereo = 3;
    EXPECT_EQ(a->lpVtbl->setBusArrangements(a, &mono, 1, &mono, 1), rOk);
    EXPECT_EQ(a->lpVtbl->setBusArrangements(a, &mono, 1, &stereo, 1), rFalse);
    EXPECT_EQ(a->lpVtbl->setBusArrangements(a, &mono, -1, &mono, 1), rInvalidArgument);

    EXPECT_EQ(a->lpVtbl->canProcessSampleSize(a, 0), rOk);              // kSample32
    EXPECT_EQ(a->lpVtbl->canProcessSampleSize(a, 1), rNotImplemented);  // kSample64
    EXPECT_EQ(a->lpVtbl->getLatencySamples(a), 0u);
    EXPECT_EQ(a->lpVtbl->getTailSamples(a), 0u);
    EXPECT_EQ(pcr->lpVtbl->getProcessContextRequirements(pcr), 0u);
    EXPECT_EQ(c->lpVtbl->setIoMode(c, 0), rNotImplemented);
    EXPECT_EQ(a->lpVtbl->setProcessing(a, 1), rNotImplemented);

    // ProcessSetup: processMode, symbolicSampleSize, maxSamplesPerBlock, then
    // the rate as a double at offset 16.
    alignas(8) unsigned char setup[24] = {};
    setup[8] = 0x00;
    setup[9] = 0x02;  // 512 samples
    const double rates[] = {48000.0, -48000.0};
    std::memcpy(setup + 16, &rates[0], 8);
    EXPECT_EQ(a->lpVtbl->setupProcessing(a, reinterpret_cast<ProcessSetup*>(setup)), rOk);
    std::memcpy(setup + 16, &rates[1], 8);
    EXPECT_EQ(a->lpVtbl->setupProcessing(a, reinterpret_cast<ProcessSetup*>(setup)), rInvalidArgument);
    EXPECT_EQ(c->lpVtbl->setActive(c, 1), rOk);

    // The state: Cutoff 1000 and Q 0.5 as little-endian floats.
    host::MemoryStream saved;
    EXPECT_EQ(c->lpVtbl->getState(c, saved.stream()), rOk);
    EXPECT_EQ(saved.bytes, (std::vector<uint8_t>{0x00, 0x00, 0x7A, 0x44, 0x00, 0x00, 0x00, 0x3F}));
    host::MemoryStream shortState({0x00, 0x00, 0x7A, 0x44});
    EXPECT_EQ(c->lpVtbl->setState(c, shortState.stream()), rFalse);

    EXPECT_EQ(c->lpVtbl->setActive(c, 0), rOk);
    EXPECT_EQ(c->lpVtbl->terminate(c), rOk);
    EXPECT_EQ(c->lpVtbl->release(c), 0u);
}

TEST_F(HostConstants, ControllerAnswersInPublishedValues) {
    IEditController* ec = static_cast<IEditController*>(create(controllerCid, iEditController));
    ASSERT_NE(ec, nullptr);
    FUnknown context{nullptr};
    EXPECT_EQ(ec->lpVtbl->initialize(ec, &context), rOk);
    EXPECT_EQ(ec->lpVtbl->initialize(ec, &context), rFalse);
    EXPECT_EQ(ec->lpVtbl->getParameterCount(ec), 2);

    // ParameterInfo: id, title, shortTitle, units, stepCount, the default
    // normalized value, unitId and flags (kCanAutomate 1; kIsReadOnly would be 2).
    struct ParamCase {
        uint32_t id;
        const char* title;
        const char* units;
        uint64_t defaultBits;
    };
    const ParamCase params[] = {
        {0x6A566FCD, "Cutoff", "Hz", 0x3FE21F521D3AC100},  // 0.5663233347786729
        {113, "Q", "", 0},
    };
    for (int32_t index = 0; index < 2; ++index) {
        const ParamCase& p = params[index];
        SCOPED_TRACE(p.title);
        alignas(8) unsigned char info[792];
        std::memset(info, 0xFF, sizeof info);
        ASSERT_EQ(ec->lpVtbl->getParameterInfo(ec, index, reinterpret_cast<ParameterInfo*>(info)), rOk);
        EXPECT_EQ(static_cast<uint32_t>(int32At(info, 0)), p.id);
        expectText128(info, 4, p.title, "title");
        expectText128(info, 260, p.title, "shortTitle");
        expectText128(info, 516, p.units, "units");
        EXPECT_EQ(int32At(info, 772), 0);  // stepCount: continuous
        EXPECT_EQ(uint64At(info, 776), p.defaultBits);
        EXPECT_EQ(int32At(info, 784), 0);  // unitId kRootUnitId
        EXPECT_EQ(int32At(info, 788), 1);  // flags kCanAutomate
    }
    alignas(8) unsigned char untouched[792];
    EXPECT_EQ(ec->lpVtbl->getParameterInfo(ec, 2, reinterpret_cast<ParameterInfo*>(untouched)), rFalse);

    TChar text[128];
    EXPECT_EQ(ec->lpVtbl->getParamStringByValue(ec, 0x6A566FCD, 0.5, text), rOk);
    EXPECT_EQ(std::u16string(text), u"632.45");
    EXPECT_EQ(ec->lpVtbl->getParamStringByValue(ec, 114, 0.5, text), rFalse);
    EXPECT_EQ(ec->lpVtbl->setParamNormalized(ec, 114, 0.5), rFalse);
    EXPECT_EQ(ec->lpVtbl->setParamNormalized(ec, 0x6A566FCD, 0.5), rOk);
    EXPECT_EQ(ec->lpVtbl->getParamNormalized(ec, 0x6A566FCD), 0.5);

    host::MemoryStream state({0x00, 0x00, 0xFA, 0x43, 0x00, 0x00, 0x00, 0x40});  // 500, 2
    EXPECT_EQ(ec->lpVtbl->setComponentState(ec, state.stream()), rOk);
    EXPECT_EQ(ec->lpVtbl->getParamNormalized(ec, 113), 1.5 / 9.5);
    host::MemoryStream shortState({0x00, 0x00, 0xFA, 0x43});
    EXPECT_EQ(ec->lpVtbl->setComponentState(ec, shortState.stream()), rFalse);
    host::MemoryStream unused;
    EXPECT_EQ(ec->lpVtbl->setState(ec, unused.stream()), rNotImplemented);
    EXPECT_EQ(ec->lpVtbl->getState(ec, unused.stream()), rNotImplemented);
    EXPECT_EQ(ec->lpVtbl->createView(ec, "editor"), nullptr);

    void* mm = nullptr;
    ASSERT_EQ(ec->lpVtbl->queryInterface(ec, chars(iMidiMapping.id), &mm), rOk);
    IMidiMapping* midi = static_cast<IMidiMapping*>(mm);
    uint32_t assigned = 77;
    EXPECT_EQ(midi->lpVtbl->getMidiControllerAssignment(midi, 0, 0, 7, &assigned), rInvalidArgument);
    EXPECT_EQ(assigned, 77u);
    EXPECT_EQ(midi->lpVtbl->release(midi), 1u);

    EXPECT_EQ(ec->lpVtbl->terminate(ec), rOk);
    EXPECT_EQ(ec->lpVtbl->release(ec), 0u);
}

}  // namespace
