// The identifiers and result codes of the built module, loaded from its
// bundle as a host loads it, against the literal table of both platforms:
// the class identifiers in the three class records and in
// getControllerClassId, the interface identifiers each object answers to,
// and the result code of each kind of failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/instances.h"
#include "host/module.h"
#include "host/text.h"
#include "support/abi_literals.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/factory.h"

namespace {

using testsupport::IdentifierLiteral;
using testsupport::identifierLiteral;
using testsupport::identifierLiterals;
using testsupport::platformBytes;
using testsupport::resultLiteral;

const char* bytesOf(const char* name) {
    const IdentifierLiteral* row = identifierLiteral(name);
    return row ? reinterpret_cast<const char*>(platformBytes(*row)) : nullptr;
}

std::string hex(const void* bytes) {
    return host::tuidHex(static_cast<const char*>(bytes));
}

class AbiLiterals : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(module.openBundle(PHASECURL_BUNDLE_DIR, &error)) << error;
        f = module.factory();
        ASSERT_NE(f, nullptr);
    }

    host::Module module;
    IPluginFactory3* f = nullptr;
    FUnknown context{nullptr};  // never called: its table is null
};

// The table itself: the Windows bytes are the POSIX bytes with the first
// word and both halves of the second word turned around.
TEST(AbiLiteralTable, WindowsLayoutIsTheComOrderOfThePosixLayout) {
    const int comOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (const IdentifierLiteral& row : identifierLiterals) {
        SCOPED_TRACE(row.name);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(row.windows[i], row.posix[comOrder[i]]) << "byte " << i;
    }
}

TEST_F(AbiLiterals, ClassRecordsCarryTheClassIdentifiers) {
    const char* cids[2] = {bytesOf("processor class"), bytesOf("controller class")};
    for (int32_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        PClassInfo a;
        PClassInfo2 b;
        PClassInfoW c;
        ASSERT_EQ(f->lpVtbl->getClassInfo(f, index, &a), resultLiteral("kResultOk"));
        ASSERT_EQ(f->lpVtbl->getClassInfo2(f, index, &b), resultLiteral("kResultOk"));
        ASSERT_EQ(f->lpVtbl->getClassInfoUnicode(f, index, &c), resultLiteral("kResultOk"));
        EXPECT_EQ(hex(a.cid), hex(cids[index]));
        EXPECT_EQ(hex(b.cid), hex(cids[index]));
        EXPECT_EQ(hex(c.cid), hex(cids[index]));
    }

    host::Processor p;
    std::string error;
    Tuid cid;
    std::memcpy(cid.bytes, cids[0], 16);
    ASSERT_TRUE(p.create(f, cid, &context, &error)) << error;
    char controllerCid[16];
    std::memset(controllerCid, 0xFF, sizeof controllerCid);
    ASSERT_EQ(p.component->lpVtbl->getControllerClassId(p.component, controllerCid), resultLiteral("kResultOk"));
    EXPECT_EQ(hex(controllerCid), hex(cids[1]));
}

// Which interface each object answers to, every identifier given as literal
// bytes; the rest, and each identifier with one byte changed, give
// kNoInterface and null.
TEST_F(AbiLiterals, ObjectsAnswerTheirInterfaceIdentifiers) {
    Tuid processorCid, controllerCid;
    std::memcpy(processorCid.bytes, bytesOf("processor class"), 16);
    std::memcpy(controllerCid.bytes, bytesOf("controller class"), 16);
    host::Processor p;
    host::Controller c;
    std::string error;
    ASSERT_TRUE(p.create(f, processorCid, &context, &error)) << error;
    ASSERT_TRUE(c.create(f, controllerCid, &context, nullptr, &error)) << error;

    struct Object {
        const char* what;
        FUnknown* unknown;
        const char* answers[5];
    };
    const Object objects[] = {
        {"factory", reinterpret_cast<FUnknown*>(f), {"FUnknown", "IPluginFactory", "IPluginFactory2", "IPluginFactory3"}},
        {"processor",
         reinterpret_cast<FUnknown*>(p.component),
         {"FUnknown", "IPluginBase", "IComponent", "IAudioProcessor", "IProcessContextRequirements"}},
        {"controller", reinterpret_cast<FUnknown*>(c.controller), {"FUnknown", "IPluginBase", "IEditController", "IMidiMapping"}},
    };
    for (const Object& o : objects) {
        for (const IdentifierLiteral& row : identifierLiterals) {
            SCOPED_TRACE(std::string(o.what) + " asked for " + row.name);
            bool answers = false;
            for (const char* name : o.answers) answers = answers || (name != nullptr && std::strcmp(name, row.name) == 0);
            const char* iid = reinterpret_cast<const char*>(platformBytes(row));
            void* obj = &obj;
            const tresult r = o.unknown->lpVtbl->queryInterface(o.unknown, iid, &obj);
            if (answers) {
                EXPECT_EQ(r, resultLiteral("kResultOk"));
                ASSERT_NE(obj, nullptr);
                static_cast<FUnknown*>(obj)->lpVtbl->release(static_cast<FUnknown*>(obj));
            } else {
                EXPECT_EQ(r, resultLiteral("kNoInterface"));
                EXPECT_EQ(obj, nullptr);
            }
            if (!answers) continue;
            for (int i : {0, 3, 4, 7, 8, 15}) {
                char nearMiss[16];
                std::memcpy(nearMiss, iid, 16);
                nearMiss[i] ^= 0x01;
                void* none = &none;
                EXPECT_EQ(o.unknown->lpVtbl->queryInterface(o.unknown, nearMiss, &none), resultLiteral("kNoInterface"))
                    << "byte " << i << " changed";
                EXPECT_EQ(none, nullptr);
            }
        }
    }
}

// Each result code the module returns, from a call that must give it.
// kOutOfMemory needs the module's allocator to fail, which no host call
// brings about: processor_alloc_test provokes it, with the heap replaced, and
// compares it with the same table; here its number in the project's
// declarations is checked.
TEST_F(AbiLiterals, ResultCodes) {
    Tuid processorCid;
    std::memcpy(processorCid.bytes, bytesOf("processor class"), 16);
    host::Processor p;
    std::string error;
    ASSERT_TRUE(p.create(f, processorCid, &context, &error)) << error;

    PClassInfo info;
    EXPECT_EQ(f->lpVtbl->getClassInfo(f, 0, &info), resultLiteral("kResultOk"));
    EXPECT_EQ(p.component->lpVtbl->initialize(p.component, &context), resultLiteral("kResultFalse"))
        << "a repeated initialize";
    EXPECT_EQ(f->lpVtbl->getClassInfo(f, 2, &info), resultLiteral("kInvalidArgument"));
    EXPECT_EQ(f->lpVtbl->setHostContext(f, &context), resultLiteral("kNotImplemented"));
    const char unknownIid[16] = {};
    void* obj = &obj;
    EXPECT_EQ(f->lpVtbl->createInstance(f, unknownIid, bytesOf("FUnknown"), &obj), resultLiteral("kNoInterface"));
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(kOutOfMemory, resultLiteral("kOutOfMemory"));
}

}  // namespace
