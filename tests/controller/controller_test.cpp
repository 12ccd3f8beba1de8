// The edit controller through its two interface tables, as a host sees it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "controller/controller.h"
#include "vst3host/component_handler.h"
#include "vst3host/memory_stream.h"
#include "vst3host/state_bytes.h"
#include "objects/class_ids.h"
#include "module/factory.h"
#include "params/params.h"
#include "reproducible/bits.h"
#include "vst3/iids.h"

namespace {

using host::CountingHandler;
using host::MemoryStream;
using host::stateBytes;
using reproducible::bitsOf;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Each test starts with a fresh controller holding one reference and sees it two ways: ec makes
// the calls a host would make, while c reads the block's fields directly to check what those calls
// stored. A test that takes further references must drop them itself, because TearDown expects its
// own release to be the last.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        void* obj = nullptr;
        ASSERT_EQ(controllerCreateInstance(Steinberg_Vst_IEditController_iid.bytes, &obj), kResultOk);
        ec = static_cast<IEditController*>(obj);
        // The IEditController pointer is also the address of the block, so the same value can be
        // read as a Controller. The query test below checks this layout.
        c = reinterpret_cast<Controller*>(obj);
    }
    void TearDown() override {
        // ec is still null when creation failed in SetUp; googletest runs TearDown even then. The
        // returned count of 0 shows that the test left no reference behind.
        if (ec != nullptr) {
            EXPECT_EQ(ec->lpVtbl->release(ec), 0u);
        }
    }
    // An interface pointer is the address of the field that holds its table pointer. This takes no
    // reference, so a caller owes no release for it.
    IMidiMapping* midi() { return reinterpret_cast<IMidiMapping*>(&c->midiMappingVtbl); }
    double normalized(ParamID id) { return ec->lpVtbl->getParamNormalized(ec, id); }
    // Moves both values away from the defaults so that "unchanged" means something.
    void setNonDefaults() {
        // 0.25 maps to 20 * 1000^0.25, about 112.5 Hz, and 0.75 for Q maps to 0.5 + 9.5 * 0.75 =
        // 7.625. Neither is a default, a limit or a value used in the state streams below.
        ASSERT_EQ(ec->lpVtbl->setParamNormalized(ec, paramIdCutoff, 0.25), kResultOk);
        ASSERT_EQ(ec->lpVtbl->setParamNormalized(ec, paramIdQ, 0.75), kResultOk);
    }

    IEditController* ec = nullptr;
    Controller* c = nullptr;
    // It has no function table, so it serves only as an address to compare. A controller that
    // called through its context, even addRef, would crash here.
    FUnknown context{nullptr};
};

TEST(ControllerCreation, AcceptsItsThreeIdentitiesAndNothingElse) {
    for (const Tuid* iid : {&Steinberg_FUnknown_iid, &Steinberg_IPluginBase_iid, &Steinberg_Vst_IEditController_iid}) {
        void* obj = nullptr;
        ASSERT_EQ(controllerCreateInstance(iid->bytes, &obj), kResultOk);
        Controller* c = static_cast<Controller*>(obj);
        EXPECT_EQ(c->editControllerVtbl, &controllerVtblIEditController);
        EXPECT_EQ(c->midiMappingVtbl, &controllerVtblIMidiMapping);
        EXPECT_EQ(c->refCount, 1u);
        EXPECT_EQ(c->hostContext, nullptr);
        EXPECT_EQ(c->componentHandler, nullptr);
        EXPECT_EQ(static_cast<IEditController*>(obj)->lpVtbl->release(static_cast<IEditController*>(obj)), 0u);
    }
    for (const Tuid* iid : {&Steinberg_Vst_IMidiMapping_iid, &Steinberg_Vst_IComponent_iid}) {
        // The variable's own address serves as a recognisable non-null value: after a refused
        // creation it must still be there, which shows that the output was not written. A refused
        // queryInterface behaves differently and writes null.
        void* obj = &obj;
        EXPECT_EQ(controllerCreateInstance(iid->bytes, &obj), kNoInterface);
        EXPECT_EQ(obj, &obj);
    }
}

TEST(ControllerCreation, TheFactoryCreatesIndependentControllers) {
    void* a = nullptr;
    void* b = nullptr;
    IPluginFactory3* f = &factory;
    ASSERT_EQ(f->lpVtbl->createInstance(f, dataControllerCID.bytes, Steinberg_Vst_IEditController_iid.bytes, &a),
              kResultOk);
    ASSERT_EQ(f->lpVtbl->createInstance(f, dataControllerCID.bytes, Steinberg_FUnknown_iid.bytes, &b), kResultOk);
    ASSERT_NE(a, b);
    auto* ea = static_cast<IEditController*>(a);
    auto* eb = static_cast<IEditController*>(b);
    // Q at its maximum in one controller must leave the other at its default, normalized 0.0, so
    // the values cannot live in shared storage.
    EXPECT_EQ(ea->lpVtbl->setParamNormalized(ea, paramIdQ, 1.0), kResultOk);
    EXPECT_EQ(eb->lpVtbl->getParamNormalized(eb, paramIdQ), 0.0);
    EXPECT_EQ(ea->lpVtbl->addRef(ea), 2u);
    EXPECT_EQ(eb->lpVtbl->release(eb), 0u);
    EXPECT_EQ(ea->lpVtbl->release(ea), 1u);
    EXPECT_EQ(ea->lpVtbl->release(ea), 0u);
}

// Values are valid before initialize, which then sets the same defaults again. The Cutoff default
// of 1000 Hz is ln(1000 / 20) / ln(1000), about 0.5663 normalized; the comparison is on bits, so a
// last-place difference in the mapping fails. Q's default of 0.5 is the bottom of its range and so
// reads exactly 0.0.
TEST_F(ControllerTest, HoldsTheDefaultsFromCreationOn) {
    EXPECT_EQ(c->paramValues[0], 1000.0);
    EXPECT_EQ(c->paramValues[1], 0.5);
    EXPECT_EQ(bitsOf(normalized(paramIdCutoff)), 0x3FE21F521D3AC100u);
    EXPECT_EQ(normalized(paramIdQ), 0.0);
    ASSERT_EQ(ec->lpVtbl->initialize(ec, &context), kResultOk);
    EXPECT_EQ(c->hostContext, &context);
    EXPECT_EQ(bitsOf(normalized(paramIdCutoff)), 0x3FE21F521D3AC100u);
    EXPECT_EQ(normalized(paramIdQ), 0.0);
}

TEST_F(ControllerTest, InitializeTwiceIsRefusedAndTerminateAllowsAFreshStart) {
    ASSERT_EQ(ec->lpVtbl->initialize(ec, &context), kResultOk);
    setNonDefaults();
    const double before[2] = {c->paramValues[0], c->paramValues[1]};
    FUnknown other{nullptr};
    // The second call has to be refused before it touches anything: both the first context and the
    // changed values must survive, whereas an accepted initialize resets the values to the
    // defaults.
    EXPECT_EQ(ec->lpVtbl->initialize(ec, &other), kResultFalse);
    EXPECT_EQ(c->hostContext, &context);
    EXPECT_EQ(c->paramValues[0], before[0]);
    EXPECT_EQ(c->paramValues[1], before[1]);

    EXPECT_EQ(ec->lpVtbl->terminate(ec), kResultOk);
    EXPECT_EQ(c->hostContext, nullptr);
    EXPECT_EQ(c->paramValues[0], before[0]);  // terminate keeps the values
    EXPECT_EQ(ec->lpVtbl->initialize(ec, &other), kResultOk);
    EXPECT_EQ(c->paramValues[0], 1000.0);
    EXPECT_EQ(c->paramValues[1], 0.5);
}

// The call succeeds and resets the values, but the stored context stays null. As a non-null
// context is what makes a later initialize fail, the next call with a real one is still accepted.
TEST_F(ControllerTest, InitializeWithoutContextLeavesItUninitialized) {
    setNonDefaults();
    EXPECT_EQ(ec->lpVtbl->initialize(ec, nullptr), kResultOk);
    EXPECT_EQ(c->paramValues[1], 0.5);
    EXPECT_EQ(ec->lpVtbl->initialize(ec, &context), kResultOk);
}

// These two conversions are pure mappings, so input outside 0 to 1 is carried on along the curve:
// Q at 1.5 gives 0.5 + 9.5 * 1.5 = 14.75. Clamping belongs to setParamNormalized, tested next.
TEST_F(ControllerTest, ValueConversionsNeitherRoundNorClamp) {
    struct Case {
        ParamID id;
        double normalized;
        double plain;
    };
    // 114 names no parameter and is answered as Cutoff.
    const Case cases[] = {
        {paramIdCutoff, 0.0, 20.0},
        {paramIdCutoff, 0.5, 632.4555320336758},
        {paramIdCutoff, 1.0, 19999.999999999996},
        {114, 0.5, 632.4555320336758},
        {paramIdQ, 0.5, 5.25},
        {paramIdQ, 1.5, 14.75},
        {paramIdQ, -1.0, -9.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.id << " " << k.normalized);
        // Comparing bits pins the exact double, such as 19999.999999999996 for Cutoff at 1.0,
        // where exp and log do not land on 20000.
        EXPECT_EQ(bitsOf(ec->lpVtbl->normalizedParamToPlain(ec, k.id, k.normalized)), bitsOf(k.plain));
    }
    // Cutoff's inverse takes a logarithm, so 0 Hz gives minus infinity and a negative frequency
    // gives NaN; both are passed on to the caller. Q's inverse is linear and simply goes below
    // zero.
    EXPECT_EQ(ec->lpVtbl->plainParamToNormalized(ec, paramIdCutoff, 0.0), -inf);
    EXPECT_TRUE(std::isnan(ec->lpVtbl->plainParamToNormalized(ec, paramIdCutoff, -1.0)));
    EXPECT_EQ(ec->lpVtbl->plainParamToNormalized(ec, paramIdCutoff, 20000.0), 1.0);
    EXPECT_EQ(bitsOf(ec->lpVtbl->plainParamToNormalized(ec, 114, 1000.0)), 0x3FE21F521D3AC100u);
    EXPECT_EQ(ec->lpVtbl->plainParamToNormalized(ec, paramIdQ, 0.0), -0.5 / 9.5);
}

TEST_F(ControllerTest, SetParamNormalizedStoresRoundedAndClampedPlainValues) {
    ASSERT_EQ(ec->lpVtbl->initialize(ec, &context), kResultOk);
    EXPECT_EQ(ec->lpVtbl->setParamNormalized(ec, paramIdCutoff, 1.0), kResultOk);
    // The mapped value lies just under the 20000 limit, so clamping leaves it alone and it reads
    // back as exactly 1.0. Only an input that maps beyond the limit, such as infinity below,
    // stores 20000.0 itself.
    EXPECT_EQ(c->paramValues[0], 19999.999999999996);
    EXPECT_EQ(normalized(paramIdCutoff), 1.0);
    // Reading an unknown id falls back to Cutoff, but setting one is refused, as a later test
    // shows.
    EXPECT_EQ(normalized(114), 1.0);  // answered as Cutoff

    EXPECT_EQ(ec->lpVtbl->setParamNormalized(ec, paramIdQ, 1.5), kResultOk);
    EXPECT_EQ(c->paramValues[1], 10.0);
    EXPECT_EQ(normalized(paramIdQ), 1.0);
    EXPECT_EQ(ec->lpVtbl->setParamNormalized(ec, paramIdQ, -1.0), kResultOk);
    EXPECT_EQ(c->paramValues[1], 0.5);
    EXPECT_EQ(ec->lpVtbl->setParamNormalized(ec, paramIdCutoff, inf), kResultOk);
    EXPECT_EQ(c->paramValues[0], 20000.0);
}

// The controller keeps its values as doubles: a normalized value whose plain
// value no float holds (632.4555320336758 Hz for Cutoff at 0.5) reads back
// exactly, bit for bit. Each value here comes back through the mappings
// exactly with correctly rounded exp and log.
TEST_F(ControllerTest, NormalizedValuesReadBackExactly) {
    ASSERT_EQ(ec->lpVtbl->initialize(ec, &context), kResultOk);
    struct Case {
        ParamID id;
        double normalized;
    };
    const Case cases[] = {
        {paramIdCutoff, 0.5}, {paramIdCutoff, 0.25},        {paramIdCutoff, 0.1}, {paramIdCutoff, 0.3},
        {paramIdCutoff, 0.9}, {paramIdCutoff, 0.123456789}, {paramIdCutoff, 0.5663233347786729},
        {paramIdQ, 0.3},      {paramIdQ, 0.6},              {paramIdQ, 0.7},      {paramIdQ, 0.9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.id << " " << k.normalized);
        ASSERT_EQ(ec->lpVtbl->setParamNormalized(ec, k.id, k.normalized), kResultOk);
        const double plain = c->paramValues[k.id == paramIdCutoff ? 0 : 1];
        // This checks the test data: a plain value that a float could hold would read back exactly
        // even from a controller that stored floats, and the case would prove nothing.
        EXPECT_NE(static_cast<double>(static_cast<float>(plain)), plain);
        EXPECT_EQ(bitsOf(normalized(k.id)), bitsOf(k.normalized));
    }
}

TEST_F(ControllerTest, SetParamNormalizedRefusesUnknownIdsAndNaN) {
    setNonDefaults();
    const double before[2] = {c->paramValues[0], c->paramValues[1]};
    EXPECT_EQ(ec->lpVtbl->setParamNormalized(ec, 114, 0.5), kResultFalse);
    EXPECT_EQ(ec->lpVtbl->setParamNormalized(ec, paramIdCutoff, nan), kResultFalse);
    // The negated NaN differs in its sign bit, so a check against one particular bit pattern would
    // miss it.
    EXPECT_EQ(ec->lpVtbl->setParamNormalized(ec, paramIdQ, -nan), kResultFalse);
    EXPECT_EQ(bitsOf(c->paramValues[0]), bitsOf(before[0]));
    EXPECT_EQ(bitsOf(c->paramValues[1]), bitsOf(before[1]));
}

TEST_F(ControllerTest, ParameterInfoCopiesWholeRecords) {
    EXPECT_EQ(ec->lpVtbl->getParameterCount(ec), 2);
    for (int32_t index = 0; index < 2; ++index) {
        ParameterInfo info;
        // The filler makes every byte that the call fails to write show up in the memcmp against
        // the table's record, including the unused ends of the strings.
        std::memset(&info, 0xAB, sizeof info);
        ASSERT_EQ(ec->lpVtbl->getParameterInfo(ec, index, &info), kResultOk);
        EXPECT_EQ(std::memcmp(&info, &parameterInfo[index], sizeof info), 0);
    }
    ParameterInfo q;
    std::memset(&q, 0xAB, sizeof q);
    ASSERT_EQ(ec->lpVtbl->getParameterInfo(ec, 1, &q), kResultOk);
    EXPECT_EQ(q.id, 113u);
    EXPECT_EQ(std::u16string(q.title), u"Q");
    EXPECT_EQ(q.units[0], 0);
    for (int i = 1; i < 128; ++i) EXPECT_EQ(q.title[i], 0);  // zero-filled after the text
    ParameterInfo cutoff;
    ASSERT_EQ(ec->lpVtbl->getParameterInfo(ec, 0, &cutoff), kResultOk);
    EXPECT_EQ(cutoff.id, paramIdCutoff);
    EXPECT_EQ(std::u16string(cutoff.units), u"Hz");
    EXPECT_EQ(bitsOf(cutoff.defaultNormalizedValue), 0x3FE21F521D3AC100u);
    EXPECT_EQ(cutoff.flags, kCanAutomate);

    // Index 2 is the first past the end; the negative ones would pass a check that tested only the
    // upper bound. The filler must survive in every byte, since a refused call may not write part
    // of a record.
    for (int32_t index : {2, -1, std::numeric_limits<int32_t>::min()}) {
        ParameterInfo info;
        std::memset(&info, 0xAB, sizeof info);
        EXPECT_EQ(ec->lpVtbl->getParameterInfo(ec, index, &info), kResultFalse);
        for (size_t i = 0; i < sizeof info; ++i) ASSERT_EQ(reinterpret_cast<uint8_t*>(&info)[i], 0xAB);
    }
}

TEST_F(ControllerTest, SetComponentStateTakesClampedValuesOrNothing) {
    ASSERT_EQ(ec->lpVtbl->initialize(ec, &context), kResultOk);
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();
    auto withTail = [](std::vector<uint8_t> b, size_t extra) {
        for (size_t i = 0; i < extra; ++i) b.push_back(0xFF);  // four 0xFF would be a NaN if read
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        tresult result;
        // The refused rows put 0 here and in q; those numbers are never compared.
        double cutoff;  // expected when accepted
        double q;
    };
    // A stream is Cutoff then Q, as little-endian floats: 00 00 7A 44 is 0x447A0000, or 1000.0.
    // The two short rows begin with a valid 500.0. stateRead zeroes the head first, so their
    // missing bytes would read as zeros and give a Q that is not NaN; it is the length that must
    // refuse them, and Cutoff must not be taken alone.
    const Case cases[] = {
        {"500 and 3", stateBytes(500.0f, 3.0f), kResultOk, 500.0, 3.0},
        {"1e9 and 0.1", stateBytes(1e9f, 0.1f), kResultOk, 20000.0, 0.5},
        {"infinities", stateBytes(finf, -finf), kResultOk, 20000.0, 0.5},
        {"Cutoff 5, Q 12", stateBytes(5.0f, 12.0f), kResultOk, 20.0, 10.0},
        {"12 bytes use the first 8", withTail(stateBytes(500.0f, 3.0f), 4), kResultOk, 500.0, 3.0},
        {"defaults as bytes", {0x00, 0x00, 0x7A, 0x44, 0x00, 0x00, 0x00, 0x3F}, kResultOk, 1000.0, 0.5},
        {"NaN first", stateBytes(fnan, 3.0f), kResultFalse, 0, 0},
        {"NaN second", stateBytes(500.0f, fnan), kResultFalse, 0, 0},
        {"4 bytes", {0x00, 0x00, 0xFA, 0x43}, kResultFalse, 0, 0},
        {"7 bytes", withTail({0x00, 0x00, 0xFA, 0x43}, 3), kResultFalse, 0, 0},
        {"empty", {}, kResultFalse, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Set again for each row, so that values accepted from an earlier row cannot be mistaken
        // for the result of this one.
        setNonDefaults();
        const double before[2] = {c->paramValues[0], c->paramValues[1]};
        MemoryStream s(k.bytes);
        s.position = static_cast<int64_t>(k.bytes.size());  // left at its end: still read from the start
        EXPECT_EQ(ec->lpVtbl->setComponentState(ec, s.stream()), k.result);
        if (k.result == kResultOk) {
            EXPECT_EQ(c->paramValues[0], k.cutoff);
            EXPECT_EQ(c->paramValues[1], k.q);
        } else {
            EXPECT_EQ(c->paramValues[0], before[0]);
            EXPECT_EQ(c->paramValues[1], before[1]);
        }
    }
}

TEST_F(ControllerTest, SetComponentStateRefusesStreamsThatCannotBeRead) {
    setNonDefaults();
    const double before[2] = {c->paramValues[0], c->paramValues[1]};
    EXPECT_EQ(ec->lpVtbl->setComponentState(ec, nullptr), kResultFalse);
    MemoryStream shortRead(stateBytes(500.0f, 3.0f));
    // The stream reports one byte fewer than was asked for. stateRead judges a read by its count,
    // but a seek by its result code, which the next stream covers.
    shortRead.readShortBy = 1;
    EXPECT_EQ(ec->lpVtbl->setComponentState(ec, shortRead.stream()), kResultFalse);
    MemoryStream failSeek(stateBytes(500.0f, 3.0f));
    failSeek.seekEndResult = kResultFalse;
    failSeek.seekSetResult = kResultFalse;
    EXPECT_EQ(ec->lpVtbl->setComponentState(ec, failSeek.stream()), kResultFalse);
    EXPECT_EQ(c->paramValues[0], before[0]);
    EXPECT_EQ(c->paramValues[1], before[1]);
}

TEST_F(ControllerTest, HasNoStateViewOrMidiMappingOfItsOwn) {
    MemoryStream s(stateBytes(500.0f, 3.0f));
    EXPECT_EQ(ec->lpVtbl->setState(ec, s.stream()), kNotImplemented);
    EXPECT_EQ(ec->lpVtbl->getState(ec, s.stream()), kNotImplemented);
    // Not one call reached the stream: both methods answer without looking at it.
    EXPECT_EQ(s.calls(), 0);
    EXPECT_EQ(ec->lpVtbl->createView(ec, "editor"), nullptr);
    EXPECT_EQ(ec->lpVtbl->createView(ec, nullptr), nullptr);
    // 77 is a marker that must still be there after both refusals.
    ParamID out = 77;
    EXPECT_EQ(midi()->lpVtbl->getMidiControllerAssignment(midi(), 0, 0, 7, &out), kInvalidArgument);
    EXPECT_EQ(midi()->lpVtbl->getMidiControllerAssignment(midi(), -1, 15, 127, &out), kInvalidArgument);
    EXPECT_EQ(out, 77u);
}

TEST_F(ControllerTest, ComponentHandlerHoldsOneReferenceAtATime) {
    CountingHandler first, second;
    EXPECT_EQ(ec->lpVtbl->setComponentHandler(ec, first.handler()), kResultOk);
    // Setting the handler already held must not add a second reference, because only one is given
    // back when it is replaced.
    EXPECT_EQ(ec->lpVtbl->setComponentHandler(ec, first.handler()), kResultOk);
    EXPECT_EQ(first.addRefs, 1);
    EXPECT_EQ(first.releases, 0);

    EXPECT_EQ(ec->lpVtbl->setComponentHandler(ec, second.handler()), kResultOk);
    EXPECT_EQ(first.held(), 0);
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(second.addRefs, 1);

    EXPECT_EQ(ec->lpVtbl->setComponentHandler(ec, nullptr), kResultOk);
    EXPECT_EQ(second.held(), 0);
    EXPECT_EQ(second.releases, 1);
    // With no handler held there is nothing to release, so the second handler's count must stay at
    // one.
    EXPECT_EQ(ec->lpVtbl->setComponentHandler(ec, nullptr), kResultOk);
    EXPECT_EQ(second.releases, 1);

    // Edits are never reported to the host.
    EXPECT_EQ(ec->lpVtbl->setComponentHandler(ec, first.handler()), kResultOk);
    ec->lpVtbl->setParamNormalized(ec, paramIdQ, 0.5);
    MemoryStream s(stateBytes(500.0f, 3.0f));
    ec->lpVtbl->setComponentState(ec, s.stream());
    EXPECT_EQ(first.otherCalls, 0);
    EXPECT_EQ(second.otherCalls, 0);
    // The handlers live on this stack: let go before they do.
    EXPECT_EQ(ec->lpVtbl->setComponentHandler(ec, nullptr), kResultOk);
}

TEST(ControllerRelease, LastReleaseLetsGoOfTheHandlerOnce) {
    void* obj = nullptr;
    ASSERT_EQ(controllerCreateInstance(Steinberg_Vst_IEditController_iid.bytes, &obj), kResultOk);
    auto* ec = static_cast<IEditController*>(obj);
    CountingHandler h;
    ASSERT_EQ(ec->lpVtbl->setComponentHandler(ec, h.handler()), kResultOk);
    EXPECT_EQ(ec->lpVtbl->addRef(ec), 2u);
    EXPECT_EQ(ec->lpVtbl->release(ec), 1u);
    // Only the release that brings the controller's count to 0 may let go of the handler; this
    // earlier one must leave it held.
    EXPECT_EQ(h.releases, 0);
    EXPECT_EQ(ec->lpVtbl->release(ec), 0u);
    EXPECT_EQ(h.addRefs, 1);
    EXPECT_EQ(h.releases, 1);
    EXPECT_EQ(h.otherCalls, 0);
}

TEST_F(ControllerTest, QueriesGiveTheSameObjectThroughBothPointers) {
    char* block = reinterpret_cast<char*>(c);
    void* out = nullptr;
    ASSERT_EQ(ec->lpVtbl->queryInterface(ec, Steinberg_Vst_IMidiMapping_iid.bytes, &out), kResultOk);
    // IMidiMapping is the second table pointer, one pointer width into the block.
    EXPECT_EQ(out, block + sizeof(void*));
    EXPECT_EQ(c->refCount, 2u);
    IMidiMapping* mm = static_cast<IMidiMapping*>(out);

    for (const Tuid* iid : {&Steinberg_FUnknown_iid, &Steinberg_IPluginBase_iid, &Steinberg_Vst_IEditController_iid}) {
        out = nullptr;
        ASSERT_EQ(mm->lpVtbl->queryInterface(mm, iid->bytes, &out), kResultOk);
        EXPECT_EQ(out, block);
        ASSERT_EQ(ec->lpVtbl->queryInterface(ec, iid->bytes, &out), kResultOk);
        EXPECT_EQ(out, block);
    }
    ASSERT_EQ(mm->lpVtbl->queryInterface(mm, Steinberg_Vst_IMidiMapping_iid.bytes, &out), kResultOk);
    EXPECT_EQ(out, mm);
    // One reference from creation, one from the first query, six from the loop's three rounds of
    // two, and one from the last query make 9. Every successful query counts, whichever pointer it
    // went through.
    EXPECT_EQ(c->refCount, 9u);

    Tuid nearMiss = Steinberg_Vst_IEditController_iid;
    // One bit differs in the last byte, so a comparison that stopped before the sixteenth byte
    // would accept this identifier.
    nearMiss.bytes[15] ^= 1;
    for (const Tuid* iid : {&Steinberg_Vst_IComponent_iid, &Steinberg_Vst_IAudioProcessor_iid,
                            static_cast<const Tuid*>(&nearMiss)}) {
        // Starting from a non-null value makes it visible that a refused query clears the output.
        // The count must not move either.
        out = block;
        EXPECT_EQ(ec->lpVtbl->queryInterface(ec, iid->bytes, &out), kNoInterface);
        EXPECT_EQ(out, nullptr);
        out = block;
        EXPECT_EQ(mm->lpVtbl->queryInterface(mm, iid->bytes, &out), kNoInterface);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(c->refCount, 9u);

    EXPECT_EQ(mm->lpVtbl->addRef(mm), 10u);
    EXPECT_EQ(mm->lpVtbl->release(mm), 9u);
    EXPECT_EQ(ec->lpVtbl->release(ec), 8u);
    // Seven releases take the count from 8 down to 1, leaving the reference that TearDown drops.
    for (uint32_t expected = 7; expected >= 1; --expected) EXPECT_EQ(mm->lpVtbl->release(mm), expected);
}

// Hosts may add and drop references from several threads at once.
TEST_F(ControllerTest, ReferenceCountSurvivesConcurrentUse) {
    IMidiMapping* mm = midi();
    // Each round adds and drops one reference through each interface, so the rounds cancel out.
    // The fixture's own reference keeps the count at 1 or more, so no thread can destroy the
    // object midway.
    auto churn = [&](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            ec->lpVtbl->addRef(ec);
            mm->lpVtbl->addRef(mm);
            ec->lpVtbl->release(ec);
            mm->lpVtbl->release(mm);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(churn, 200000);
    for (std::thread& t : threads) t.join();
    // Read only after every join, when no other thread touches the count. A plain increment would
    // probably lose updates over 1.6 million additions and as many releases, and end on another
    // number.
    EXPECT_EQ(c->refCount, 1u);
}

}  // namespace
