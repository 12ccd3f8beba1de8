// The processor object: creation, queries and counts, buses, arrangements,
// set-up, initialize and terminate.
#include <cmath>
#include <cstring>

#include "objects/class_ids.h"
#include "processor_fixture.h"

namespace {

using proctest::Processor;

// Gives the block's address as char*, so that adding to it counts in bytes; the query test adds
// slot times pointer size to it.
char* addressOf(Plugin* p) {
    return reinterpret_cast<char*>(p);
}

// Works on a copy, so the shared id constant stays intact. Flipping the lowest bit of the last
// byte gives the nearest wrong id: a comparison that stops before byte 15 would still accept it.
const Tuid oneByteOff(const Tuid& t) {
    Tuid out = t;
    out.bytes[15] = static_cast<char>(out.bytes[15] ^ 1);
    return out;
}

// Checks the interface pointer and the reference count that creation hands out, then that an
// unsupported id is refused without writing to the caller's pointer.
TEST(ProcessorCreation, InterfaceChosenBeforeAllocation) {
    struct Case {
        const Tuid* iid;
        // Distance from the start of the block to the returned interface pointer, in pointer
        // widths: with 8-byte pointers, slot 2 lies 16 bytes in.
        int slot;
    };
    const Case cases[] = {
        {&Steinberg_FUnknown_iid, 0},
        {&Steinberg_IPluginBase_iid, 0},
        {&Steinberg_Vst_IComponent_iid, 0},
        {&Steinberg_Vst_IAudioProcessor_iid, 1},
        {&Steinberg_Vst_IProcessContextRequirements_iid, 2},
    };
    for (const Case& c : cases) {
        void* obj = nullptr;
        ASSERT_EQ(pluginCreateInstance(c.iid->bytes, &obj), kResultOk);
        // Whichever interface came out, FUnknown leads to the block's address.
        FUnknown* unknown = static_cast<FUnknown*>(obj);
        void* identity = nullptr;
        // A successful query takes a reference of its own, so the object now has two owners: the
        // creation and this query. Both must be given back below.
        ASSERT_EQ(unknown->lpVtbl->queryInterface(unknown, Steinberg_FUnknown_iid.bytes, &identity), kResultOk);
        EXPECT_EQ(static_cast<char*>(obj) - static_cast<char*>(identity),
                  c.slot * static_cast<long>(sizeof(void*)));
        // This cast holds only because the FUnknown answer is the start of the block; casting obj
        // itself would be wrong for slots 1 and 2.
        Plugin* p = static_cast<Plugin*>(identity);
        EXPECT_EQ(p->refCount, 2u);
        EXPECT_EQ(unknown->lpVtbl->release(unknown), 1u);
        // The second release frees the block, so p, unknown and identity dangle from here on and
        // must not be read again.
        EXPECT_EQ(unknown->lpVtbl->release(unknown), 0u);
    }
    // Three are real interfaces that this object does not offer, the fourth is an accepted id with
    // one bit changed.
    const Tuid refused[] = {Steinberg_Vst_IEditController_iid, Steinberg_Vst_IMidiMapping_iid,
                            Steinberg_IPluginFactory_iid, oneByteOff(Steinberg_Vst_IComponent_iid)};
    for (const Tuid& iid : refused) {
        // The marker is neither null nor a real object, so any write shows. Creation leaves it in
        // place on refusal, whereas queryInterface on a living object stores null.
        void* obj = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(pluginCreateInstance(iid.bytes, &obj), kNoInterface);
        EXPECT_EQ(obj, reinterpret_cast<void*>(0x1234));
    }
}

// Looks at the object between creation and initialize. These values must already be usable, since
// a host may call in before initialize runs.
TEST(ProcessorCreation, EveryFieldHasAValueBeforeInitialize) {
    Processor a;
    Plugin* p = a.plugin;
    EXPECT_EQ(p->componentVtbl, &pluginVtblIComponent);
    EXPECT_EQ(p->audioProcessorVtbl, &pluginVtblIAudioProcessor);
    EXPECT_EQ(p->processContextRequirementsVtbl, &pluginVtblIProcessContextRequirements);
    EXPECT_EQ(p->refCount, 1u);
    EXPECT_EQ(p->hostContext, nullptr);
    EXPECT_EQ(p->sampleRate, 44100.0f);
    EXPECT_EQ(p->paramValues[0], 1000.0f);
    EXPECT_EQ(p->paramValues[1], 0.5f);
    // The mirror starts out equal to the parameter values, which fits mirrorSynced being 1 and
    // mirrorLoaded 0 below.
    EXPECT_EQ(p->paramMirror[0], 1000.0f);
    EXPECT_EQ(p->paramMirror[1], 0.5f);
    EXPECT_EQ(p->syncLock, 0);
    EXPECT_EQ(p->mirrorSynced, 1);
    EXPECT_EQ(p->mirrorLoaded, 0);
    EXPECT_EQ(p->inputChannels[0], nullptr);
    EXPECT_EQ(p->outputChannels[0], nullptr);
    EXPECT_EQ(p->busesActive, 0);
    EXPECT_EQ(p->inputBusActive, 0);
    EXPECT_EQ(p->outputBusActive, 0);
    EXPECT_TRUE(proctest::engineHolds(p->engine, 1000.0f, 0.5f));

    // The engine is ready for a block even though no activation came: with the
    // buses forced on it filters an impulse into finite numbers, the same as an
    // engine activated at the default rate.
    Engine reference;
    testsupport::startEngine(&reference, 44100.0f);
    // Written directly because setActive(1) would restart the engine as well, and the test could
    // then no longer tell whether creation alone had prepared it.
    p->busesActive = 1;
    proctest::Block block(16);
    block.input[0] = 1.0f;
    EXPECT_EQ(a.process(&block.data), kResultOk);
    float expected[16] = {1.0f};
    // Input and output are the same array here, so the impulse in expected is overwritten by the
    // filtered result.
    float* io[1] = {expected};
    engineProcess(&reference, io, io, 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(std::isfinite(block.output[static_cast<size_t>(i)]));
        // Exact equality is intended: both engines start from the same state and run the same
        // code, so no tolerance is needed.
        EXPECT_EQ(block.output[static_cast<size_t>(i)], expected[i]) << i;
    }
}

// Asks each of the three interfaces for each id and keeps a running count. Five ids are accepted,
// so 3 x 5 = 15 queries succeed and the count climbs from 1 to 16.
TEST(ProcessorObject, QueriesGiveTheSamePointersThroughEveryInterface) {
    Processor a;
    char* base = addressOf(a.plugin);
    FUnknown* through[] = {reinterpret_cast<FUnknown*>(a.component()), reinterpret_cast<FUnknown*>(a.processor()),
                           reinterpret_cast<FUnknown*>(a.requirements())};
    struct Answer {
        const Tuid* iid;
        long offset;  // pointer widths past the block, -1: refused
    };
    const Answer answers[] = {
        {&Steinberg_FUnknown_iid, 0},
        {&Steinberg_IPluginBase_iid, 0},
        {&Steinberg_Vst_IComponent_iid, 0},
        {&Steinberg_Vst_IAudioProcessor_iid, 1},
        {&Steinberg_Vst_IProcessContextRequirements_iid, 2},
        {&Steinberg_Vst_IEditController_iid, -1},
        {&Steinberg_Vst_IMidiMapping_iid, -1},
        {&Steinberg_IPluginFactory3_iid, -1},
        {&Steinberg_IBStream_iid, -1},
    };
    uint32_t count = 1;
    for (FUnknown* u : through) {
        for (const Answer& ans : answers) {
            // Variant 0 is the exact id, variant 1 its one-bit neighbour, which must be refused
            // even where the exact id is supported.
            const Tuid variants[2] = {*ans.iid, oneByteOff(*ans.iid)};
            for (int v = 0; v < 2; ++v) {
                // Starts non-null, so the null seen after a refusal must have been written by the
                // call.
                void* obj = reinterpret_cast<void*>(0x1);
                const tresult r = u->lpVtbl->queryInterface(u, variants[v].bytes, &obj);
                if (ans.offset >= 0 && v == 0) {
                    EXPECT_EQ(r, kResultOk);
                    EXPECT_EQ(static_cast<char*>(obj), base + ans.offset * static_cast<long>(sizeof(void*)));
                    ++count;
                } else {
                    EXPECT_EQ(r, kNoInterface);
                    EXPECT_EQ(obj, nullptr);
                }
                // Checked after refusals too: a refused query must not take a reference, or the
                // object could never be freed.
                EXPECT_EQ(a.plugin->refCount, count);
            }
        }
    }
    // addRef and release through each interface act on the one count.
    EXPECT_EQ(a.processor()->lpVtbl->addRef(a.processor()), count + 1);
    EXPECT_EQ(a.requirements()->lpVtbl->addRef(a.requirements()), count + 2);
    EXPECT_EQ(a.component()->lpVtbl->release(a.component()), count + 1);
    EXPECT_EQ(a.processor()->lpVtbl->release(a.processor()), count);
    // Gives back the 15 query references. The decrement runs before the comparison, so the first
    // pass expects 15 and the last expects 1, which leaves only the reference the fixture began
    // with.
    while (count > 1) {
        EXPECT_EQ(a.requirements()->lpVtbl->release(a.requirements()), --count);
    }
}

TEST(ProcessorObject, LastReleaseFreesWithoutTerminate) {
    void* obj = nullptr;
    ASSERT_EQ(pluginCreateInstance(Steinberg_Vst_IAudioProcessor_iid.bytes, &obj), kResultOk);
    IAudioProcessor* ap = static_cast<IAudioProcessor*>(obj);
    // The pointer from creation lies one slot into the block, so it has to be converted back
    // before the component's table can be reached.
    Plugin* p = pluginFromAudioProcessor(ap);
    // The context has no function table, so a call through it would dereference null. The test
    // therefore also relies on initialize and the last release not calling into it.
    FUnknown context{nullptr};
    ASSERT_EQ(p->componentVtbl->initialize(reinterpret_cast<IComponent*>(p), &context), kResultOk);
    EXPECT_EQ(ap->lpVtbl->addRef(ap), 2u);
    EXPECT_EQ(ap->lpVtbl->release(ap), 1u);
    EXPECT_EQ(ap->lpVtbl->release(ap), 0u);  // freed; the sanitizer build checks nothing leaks
}

// Walks one object through initialize, a refused repeat, terminate and a fresh initialize,
// checking at each step which fields are kept and which go back to their defaults.
TEST(ProcessorObject, InitializeTwiceAndAfterTerminate) {
    Processor a;
    FUnknown context{nullptr};
    ASSERT_EQ(a.initialize(&context), kResultOk);
    EXPECT_EQ(a.plugin->hostContext, &context);

    // A value taken in meanwhile survives the refused second initialize.
    host::ParamChanges changes;
    // The normalized value 0.5 maps to 0.5 * 9.5 + 0.5 = 5.25, away from the default 0.5, so an
    // unwanted reset would show.
    changes.add(paramIdQ, {{0, 0.5}});
    ProcessData d = proctest::changesOnly(changes.changes());
    processParams(a.plugin, &d, true);
    ASSERT_EQ(a.plugin->paramValues[1], 5.25f);
    a.activateBus(kInput, 1);
    FUnknown other{nullptr};
    // The stored context marks the object as initialized. While it is set, a further initialize
    // returns before touching the context, parameters or bus flags.
    EXPECT_EQ(a.initialize(&other), kResultFalse);
    EXPECT_EQ(a.plugin->hostContext, &context);
    EXPECT_EQ(a.plugin->paramValues[1], 5.25f);
    EXPECT_EQ(a.plugin->paramMirror[1], 5.25f);
    EXPECT_EQ(a.plugin->inputBusActive, 1);

    // terminate only forgets the context; initialize then starts afresh.
    a.setupProcessing(96000.0);
    EXPECT_EQ(a.terminate(), kResultOk);
    EXPECT_EQ(a.plugin->hostContext, nullptr);
    EXPECT_EQ(a.plugin->paramValues[1], 5.25f);
    EXPECT_EQ(a.plugin->inputBusActive, 1);
    // Both flags are moved off their starting values by hand; otherwise the checks after
    // initialize would pass even if it left them alone.
    a.plugin->mirrorSynced = 0;
    a.plugin->mirrorLoaded = 1;
    EXPECT_EQ(a.initialize(&other), kResultOk);
    EXPECT_EQ(a.plugin->hostContext, &other);
    EXPECT_EQ(a.plugin->paramValues[0], 1000.0f);
    EXPECT_EQ(a.plugin->paramValues[1], 0.5f);
    EXPECT_EQ(a.plugin->paramMirror[0], 1000.0f);
    EXPECT_EQ(a.plugin->paramMirror[1], 0.5f);
    EXPECT_EQ(a.plugin->mirrorSynced, 1);
    EXPECT_EQ(a.plugin->mirrorLoaded, 0);
    // The bus flag outlived terminate but not initialize, so a host that initializes again has to
    // activate its buses again.
    EXPECT_EQ(a.plugin->inputBusActive, 0);
    EXPECT_EQ(a.plugin->sampleRate, 96000.0f);  // initialize leaves the rate alone
    EXPECT_TRUE(proctest::engineHolds(a.plugin->engine, 1000.0f, 0.5f));

    // A null context succeeds and still counts as not initialized.
    EXPECT_EQ(a.terminate(), kResultOk);
    EXPECT_EQ(a.initialize(nullptr), kResultOk);
    EXPECT_EQ(a.initialize(&context), kResultOk);
}

TEST(ProcessorObject, ComponentAnswers) {
    Processor a;
    IComponent* c = a.component();
    char cid[16] = {};
    EXPECT_EQ(c->lpVtbl->getControllerClassId(c, cid), kResultOk);
    EXPECT_TRUE(tuidEqual(cid, dataControllerCID));
    // A null destination gives kResultFalse here, not the kInvalidArgument that a null set-up gets
    // from setupProcessing.
    EXPECT_EQ(c->lpVtbl->getControllerClassId(c, nullptr), kResultFalse);
    EXPECT_EQ(c->lpVtbl->setIoMode(c, 0), kNotImplemented);
    // The sevens are markers: an unimplemented call must leave the caller's records as they were.
    RoutingInfo in{7, 7, 7}, out{7, 7, 7};
    EXPECT_EQ(c->lpVtbl->getRoutingInfo(c, &in, &out), kNotImplemented);
    EXPECT_EQ(in.mediaType, 7);
    EXPECT_EQ(out.channel, 7);
}

TEST(ProcessorObject, BusCountsAndInfo) {
    Processor a;
    IComponent* c = a.component();
    EXPECT_EQ(c->lpVtbl->getBusCount(c, kAudio, kInput), 1);
    EXPECT_EQ(c->lpVtbl->getBusCount(c, kAudio, kOutput), 1);
    EXPECT_EQ(c->lpVtbl->getBusCount(c, kEvent, kInput), 0);
    EXPECT_EQ(c->lpVtbl->getBusCount(c, kEvent, kOutput), 0);
    // Unknown directions and media types count as having no buses; getBusCount has no error
    // result, so the answer is 0.
    EXPECT_EQ(c->lpVtbl->getBusCount(c, kAudio, 2), 0);
    EXPECT_EQ(c->lpVtbl->getBusCount(c, kAudio, -1), 0);
    EXPECT_EQ(c->lpVtbl->getBusCount(c, 2, kInput), 0);

    const char16_t* names[2] = {u"Input", u"Output"};
    // The direction doubles as an index into names, which needs kInput to be 0 and kOutput 1.
    for (BusDirection dir : {kInput, kOutput}) {
        BusInfo info;
        // Filling with a non-zero pattern exposes any byte the call skips, such as the unused tail
        // of the name.
        std::memset(&info, 0xAB, sizeof info);
        ASSERT_EQ(c->lpVtbl->getBusInfo(c, kAudio, dir, 0, &info), kResultOk);
        // The whole record is written: a reference with every unlisted byte zero.
        BusInfo expected;
        // The comparison below covers raw bytes, so the whole record is cleared first. This also
        // supplies the name's terminator, which the copy loop leaves out.
        std::memset(&expected, 0, sizeof expected);
        expected.mediaType = kAudio;
        expected.direction = dir;
        expected.channelCount = 1;
        for (int i = 0; names[dir][i] != 0; ++i) expected.name[i] = names[dir][i];
        expected.busType = kMain;
        expected.flags = kDefaultActive;
        EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0) << dir;
    }

    struct Bad {
        MediaType type;
        BusDirection dir;
        int32_t index;
    };
    // In turn: an index past the single bus, a negative index, a media type without buses, an
    // unknown direction and an unknown media type. Both getBusInfo and activateBus must refuse
    // each of them and change nothing.
    const Bad bad[] = {{kAudio, kOutput, 1}, {kAudio, kInput, -1}, {kEvent, kInput, 0}, {kAudio, 2, 0}, {3, kOutput, 0}};
    for (const Bad& b : bad) {
        BusInfo info;
        std::memset(&info, 0xAB, sizeof info);
        BusInfo untouched = info;
        EXPECT_EQ(c->lpVtbl->getBusInfo(c, b.type, b.dir, b.index, &info), kInvalidArgument);
        EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
        EXPECT_EQ(c->lpVtbl->activateBus(c, b.type, b.dir, b.index, 1), kInvalidArgument);
        EXPECT_EQ(a.plugin->inputBusActive, 0);
        EXPECT_EQ(a.plugin->outputBusActive, 0);
    }

    // The state is stored as given, not reduced to 1. Any reader must therefore test for non-zero:
    // the activation test in process_test.cpp passes 3 and still gets busesActive 1.
    EXPECT_EQ(c->lpVtbl->activateBus(c, kAudio, kOutput, 0, 2), kResultOk);
    EXPECT_EQ(a.plugin->outputBusActive, 2);
    EXPECT_EQ(a.plugin->inputBusActive, 0);
    EXPECT_EQ(c->lpVtbl->activateBus(c, kAudio, kInput, 0, 1), kResultOk);
    EXPECT_EQ(a.plugin->inputBusActive, 1);
    EXPECT_EQ(c->lpVtbl->activateBus(c, kAudio, kOutput, 0, 0), kResultOk);
    EXPECT_EQ(a.plugin->outputBusActive, 0);
}

// One mono input with one mono output is the only layout accepted here. Other layouts get
// kResultFalse, while a negative count is an argument error.
TEST(ProcessorObject, ArrangementsAndSampleSizes) {
    Processor a;
    IAudioProcessor* ap = a.processor();
    SpeakerArrangement mono = kSpeakerM, stereo = kStereo;
    SpeakerArrangement twoMono[2] = {kSpeakerM, kSpeakerM};
    EXPECT_EQ(ap->lpVtbl->setBusArrangements(ap, &mono, 1, &mono, 1), kResultOk);
    EXPECT_EQ(ap->lpVtbl->setBusArrangements(ap, &mono, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ(ap->lpVtbl->setBusArrangements(ap, &stereo, 1, &mono, 1), kResultFalse);
    EXPECT_EQ(ap->lpVtbl->setBusArrangements(ap, twoMono, 2, &mono, 1), kResultFalse);
    EXPECT_EQ(ap->lpVtbl->setBusArrangements(ap, &mono, 1, twoMono, 2), kResultFalse);
    EXPECT_EQ(ap->lpVtbl->setBusArrangements(ap, nullptr, 0, nullptr, 0), kResultFalse);
    EXPECT_EQ(ap->lpVtbl->setBusArrangements(ap, &mono, 1, &mono, -1), kInvalidArgument);
    EXPECT_EQ(ap->lpVtbl->setBusArrangements(ap, &mono, -1, &mono, 1), kInvalidArgument);
    // A count of one with no array is refused, not read.
    EXPECT_EQ(ap->lpVtbl->setBusArrangements(ap, nullptr, 1, &mono, 1), kResultFalse);

    for (BusDirection dir : {kInput, kOutput}) {
        SpeakerArrangement arr = 0;
        EXPECT_EQ(ap->lpVtbl->getBusArrangement(ap, dir, 0, &arr), kResultOk);
        // Compared with a literal and not with kSpeakerM, so a changed constant cannot slip
        // through unnoticed.
        EXPECT_EQ(arr, SpeakerArrangement(0x80000));
    }
    for (auto [dir, index] : {std::pair<BusDirection, int32_t>{kInput, 1}, {kOutput, -1}, {2, 0}}) {
        SpeakerArrangement arr = 99;
        EXPECT_EQ(ap->lpVtbl->getBusArrangement(ap, dir, index, &arr), kInvalidArgument);
        EXPECT_EQ(arr, 99u);
    }

    EXPECT_EQ(ap->lpVtbl->canProcessSampleSize(ap, kSample32), kResultOk);
    // An unsupported size is answered with kNotImplemented, not kResultFalse, and an unknown size
    // such as 2 gets the same answer.
    EXPECT_EQ(ap->lpVtbl->canProcessSampleSize(ap, kSample64), kNotImplemented);
    EXPECT_EQ(ap->lpVtbl->canProcessSampleSize(ap, 2), kNotImplemented);
    EXPECT_EQ(ap->lpVtbl->getLatencySamples(ap), 0u);
    EXPECT_EQ(ap->lpVtbl->getTailSamples(ap), 0u);
    EXPECT_EQ(ap->lpVtbl->setProcessing(ap, 1), kNotImplemented);
    EXPECT_EQ(a.requirements()->lpVtbl->getProcessContextRequirements(a.requirements()), 0u);
}

TEST(ProcessorObject, SetupProcessingStoresTheNearestFloatRate) {
    Processor a;
    EXPECT_EQ(a.setupProcessing(96000.123456789), kResultOk);
    // Floats near 96000 are 1/128 apart. The candidates are 96000.1171875 and 96000.125, and the
    // second is closer to 96000.1234.
    EXPECT_EQ(a.plugin->sampleRate, 96000.125f);
    // Only the rate is read; the engine takes it at the next activation.
    Engine before = a.plugin->engine;
    EXPECT_EQ(a.setupProcessing(22050.0, -5), kResultOk);
    EXPECT_EQ(a.plugin->sampleRate, 22050.0f);
    EXPECT_TRUE(proctest::engineSame(before, a.plugin->engine));
}

// Rates that are no sample rate are refused and the last good one stays in
// force: the next activation filters exactly as at that rate. Every rate a
// host uses, from 8 kHz to 768 kHz, is taken.
TEST(ProcessorObject, SetupProcessingRefusesRatesThatAreNoSampleRate) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // NaN fails every ordered comparison, so a range check must be written to reject it too. The
    // smallest double would turn into zero as a float, and 0.999 sits just below the 1.0 accepted
    // further down.
    const double refused[] = {0.0,  -0.0,   nan,     inf,    -inf, -48000.0, 4.9406564584124654e-324,
                              1e-40 /* a float denormal */, 0.999, 1e300 /* beyond the float range */};
    Processor p;
    p.start(96000.0);
    std::vector<float> reference(256, 0.0f);
    {
        Engine e;
        testsupport::startEngine(&e, 96000.0f);
        std::vector<float> impulse(256, 0.0f);
        impulse[0] = 1.0f;
        float* in = impulse.data();
        float* out = reference.data();
        // The engine takes an array of channel pointers, so the address of a single pointer serves
        // as a one-channel array.
        engineProcess(&e, &in, &out, 256);
    }
    for (double rate : refused) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(p.setupProcessing(rate), kInvalidArgument);
        EXPECT_EQ(p.plugin->sampleRate, 96000.0f);
        // Switching on again makes the engine take the stored rate and clears its filter memory.
        // Each pass thus starts from the same state, and one reference serves for all refused
        // rates.
        ASSERT_EQ(p.setActive(0), kResultOk);
        ASSERT_EQ(p.setActive(1), kResultOk);
        proctest::Block block(256);
        block.input[0] = 1.0f;
        ASSERT_EQ(p.process(&block.data), kResultOk);
        // Compares bits, which is stricter than comparing floats: even a zero of the other sign
        // would fail.
        EXPECT_EQ(std::memcmp(block.output.data(), reference.data(), 256 * sizeof(float)), 0);
    }
    EXPECT_EQ(p.processor()->lpVtbl->setupProcessing(p.processor(), nullptr), kInvalidArgument);

    // Before any good rate the default stays.
    Processor fresh;
    EXPECT_EQ(fresh.setupProcessing(nan), kInvalidArgument);
    EXPECT_EQ(fresh.plugin->sampleRate, 44100.0f);

    // All these rates are whole numbers that a float holds exactly, so the cast loses nothing. The
    // same object takes them in turn, each replacing the one before.
    for (double rate : {1.0, 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                        192000.0, 352800.0, 384000.0, 705600.0, 768000.0}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(fresh.setupProcessing(rate), kResultOk);
        EXPECT_EQ(fresh.plugin->sampleRate, static_cast<float>(rate));
    }
}

}  // namespace
