// Reads the built module as a host does: loaded from its bundle, the exported
// entry points and the factory's records, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <string>

#include "vst3host/bundle_path.h"
#include "vst3host/host_context.h"
#include "vst3host/module.h"
#include "vst3/factory.h"
#include "vst3/iids.h"

namespace {

// Result codes as a host of this platform knows them.
#if defined(_WIN32)
constexpr tresult expectInvalidArgument = static_cast<tresult>(0x80070057u);
// The value does not fit a signed 32-bit number, so it is written unsigned and cast; the failure
// codes in this branch come out negative.
constexpr tresult expectNotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult expectNoInterface = static_cast<tresult>(0x80004002u);
// The identifiers are the same in both branches, but here the first four bytes run backwards and
// the next two pairs are swapped: 89 A2 E5 DB 96 11 becomes DB E5 A2 89 11 96. The last eight
// bytes are equal, so a change to an identifier must be made in both branches.
constexpr unsigned char pluginCid[16] = {0xDB, 0xE5, 0xA2, 0x89, 0x11, 0x96, 0x30, 0x41,
                                         0xA2, 0xB4, 0x5D, 0x1C, 0xA2, 0x0B, 0x4D, 0x92};
constexpr unsigned char controllerCid[16] = {0x70, 0xC2, 0xC5, 0x36, 0x43, 0x1B, 0x36, 0x45,
                                             0xAA, 0x35, 0xB7, 0x20, 0xB9, 0xE9, 0xCE, 0x47};
constexpr unsigned char componentIid[16] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                                            0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
#else
constexpr tresult expectInvalidArgument = 2;
constexpr tresult expectNotImplemented = 3;
constexpr tresult expectNoInterface = -1;
constexpr unsigned char pluginCid[16] = {0x89, 0xA2, 0xE5, 0xDB, 0x96, 0x11, 0x41, 0x30,
                                         0xA2, 0xB4, 0x5D, 0x1C, 0xA2, 0x0B, 0x4D, 0x92};
constexpr unsigned char controllerCid[16] = {0x36, 0xC5, 0xC2, 0x70, 0x1B, 0x43, 0x45, 0x36,
                                             0xAA, 0x35, 0xB7, 0x20, 0xB9, 0xE9, 0xCE, 0x47};
constexpr unsigned char componentIid[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                            0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
#endif
constexpr tresult expectOk = 0;

// The texts hosts read, written out here rather than taken from the build's
// one definition of the name and version, so that any change there fails.
constexpr const char* productName = "Quillstone 2nd-order allpass example";
// At 47 characters this is the longest name checked; with its zero it must still fit the 64 units
// of the name field.
constexpr const char* controllerName = "Quillstone 2nd-order allpass example Controller";

// Gives each test a freshly loaded module that has been entered once, and its factory. The factory
// pointer is borrowed from the module, so the fixture never releases it.
class FactoryHost : public ::testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so the tests can use f without
    // checking it for null.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(module.load(PHASECURL_MODULE_PATH, &error)) << error;
        ASSERT_TRUE(module.callEntry());
        f = module.callGetPluginFactory();
        ASSERT_NE(f, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed, perhaps before any entry was made, and an exit
        // without an entry would unbalance the count. After a full SetUp there is one entry, so
        // this one exit is also the last.
        if (module.entries() > 0) {
            EXPECT_FALSE(module.callExit()) << "the last exit returns false";
        }
    }

    host::Module module;
    IPluginFactory3* f = nullptr;
};

// Marks each byte of a record before the factory writes to it. 0xFF occurs neither in the ASCII
// texts nor in their terminators, so a byte that still holds it was not written.
template <typename Record>
void fillFF(Record& r) {
    std::memset(&r, 0xFF, sizeof r);
}

// Looks at the raw bytes of the whole record, so a write to any field, however small, shows up.
template <typename Record>
bool allFF(const Record& r) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&r);
    for (size_t i = 0; i < sizeof r; ++i) {
        if (p[i] != 0xFF) return false;
    }
    return true;
}

// An 8-bit field: the text, one zero byte, then the caller's 0xFF bytes.
template <size_t N>
void expectText8(const char (&field)[N], const std::string& text, const char* what) {
    // The strict comparison leaves room for the terminator and keeps the reads below inside the
    // field. A fatal failure here returns from this helper only; the calling test goes on with its
    // next check.
    ASSERT_LT(text.size(), N) << what;
    EXPECT_EQ(std::string(field, text.size()), text) << what;
    EXPECT_EQ(field[text.size()], '\0') << what;
    for (size_t i = text.size() + 1; i < N; ++i) {
        ASSERT_EQ(static_cast<unsigned char>(field[i]), 0xFF) << what << " byte " << i << " was touched";
    }
}

// A UTF-16 field written whole: the text, then zero units to the end.
void expectText16Whole(const char16 (&field)[64], const char* ascii, const char* what) {
    const size_t len = std::strlen(ascii);
    for (size_t i = 0; i < 64; ++i) {
        // Widening one char to one unit is right for ASCII only. "VST 3.7.12" gives units 0 to 9,
        // and units 10 to 63 must be zero.
        const char16 want = i < len ? static_cast<char16>(ascii[i]) : 0;
        ASSERT_EQ(field[i], want) << what << " unit " << i;
    }
}

// What the factory must report for one class. The cid points to 16 raw bytes without a terminator,
// so it is compared with memcmp and never as a string.
struct ClassCase {
    int32_t index;
    const unsigned char* cid;
    const char* category;
    const char* name;
    uint32_t classFlags;
    const char* subCategories;
};

const ClassCase classCases[] = {
    {0, pluginCid, "Audio Module Class", productName, 1, "Fx|Filter"},
    {1, controllerCid, "Component Controller Class", controllerName, 0, ""},
};

// The fields that all three class records begin with.
template <typename Info>
void expectClassHead(const Info& info, const ClassCase& c) {
    EXPECT_EQ(std::memcmp(info.cid, c.cid, 16), 0);
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    expectText8(info.category, c.category, "category");
}

// Entry, entry, exit, exit through the artefact; the factory does not depend on it.
TEST(FactoryHostLoad, EntryCountingAndFactoryBeforeEntryAndAfterLastExit) {
    // Loaded by the path a Linux host derives from the bundle, beside which
    // the bundle's Resources directory exists.
    const std::string bundle = PHASECURL_BUNDLE_DIR;
    struct stat resources;
    ASSERT_EQ(stat((bundle + "/Contents/Resources").c_str(), &resources), 0);
    EXPECT_TRUE(S_ISDIR(resources.st_mode));
    // The bundle is passed with a trailing slash, which must not double the separator in the
    // result.
    const std::string binary = host::bundleBinaryPath(bundle + "/");
    // The folder the build named after the target processor
    // (PHASECURL_ARCH_FOLDER: x86_64-linux, aarch64-linux, x86_64-win).
#if defined(_WIN32)
    EXPECT_EQ(binary, bundle + "\\Contents\\" PHASECURL_ARCH_FOLDER "\\phasecurl.vst3");
#else
    EXPECT_EQ(binary, bundle + "/Contents/" PHASECURL_ARCH_FOLDER "/phasecurl.so");
#endif
    // A module of its own instead of the fixture's, because the fixture has already made an entry
    // and this test needs the factory before the first one.
    host::Module module;
    std::string error;
    ASSERT_TRUE(module.load(binary, &error)) << error;

    // Kept for the whole test: the later calls must return this same pointer, and it must still
    // work after the last exit.
    IPluginFactory3* before = module.callGetPluginFactory();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->lpVtbl->countClasses(before), 2);
#if defined(_WIN32)
    // The Windows module has no entry or exit export: the loader's calls of
    // DllMain are counted through a probe DLL in module_entry_windows_test.
    EXPECT_EQ(module.symbol("InitDll"), nullptr);
    EXPECT_EQ(module.symbol("ExitDll"), nullptr);
#else
    // Two entries bring the count to 2. The first exit leaves 1 and returns true, the second
    // leaves 0 and returns false.
    EXPECT_TRUE(module.callEntry());
    EXPECT_TRUE(module.callEntry());
    EXPECT_EQ(module.callGetPluginFactory(), before);
    EXPECT_TRUE(module.callExit());
    EXPECT_FALSE(module.callExit());
#endif
    EXPECT_EQ(module.callGetPluginFactory(), before);
    PClassInfo info;
    EXPECT_EQ(before->lpVtbl->getClassInfo(before, 0, &info), expectOk);
}

TEST_F(FactoryHost, InterfaceQueriesAndUncountedReferences) {
    // The interface identifiers are the ones a host of this platform passes.
    EXPECT_EQ(std::memcmp(Steinberg_Vst_IComponent_iid.bytes, componentIid, 16), 0);

    // One object serves the whole chain of factory interfaces, so each query must hand back the
    // very pointer it was made on.
    for (const Tuid* iid : {&Steinberg_FUnknown_iid, &Steinberg_IPluginFactory_iid, &Steinberg_IPluginFactory2_iid,
                            &Steinberg_IPluginFactory3_iid}) {
        void* obj = nullptr;
        EXPECT_EQ(f->lpVtbl->queryInterface(f, iid->bytes, &obj), expectOk);
        EXPECT_EQ(obj, f);
    }
    // Differs from a supported identifier in the lowest bit of the last byte, so a comparison that
    // stops before byte 15 would wrongly accept it.
    Tuid nearMiss = Steinberg_IPluginFactory3_iid;
    nearMiss.bytes[15] ^= 1;
    for (const Tuid* iid : {&Steinberg_IPluginBase_iid, &Steinberg_Vst_IComponent_iid,
                            static_cast<const Tuid*>(&nearMiss)}) {
        // Starts as its own address, which is not null, so that finding null afterwards proves the
        // failed query wrote it.
        void* obj = &obj;
        EXPECT_EQ(f->lpVtbl->queryInterface(f, iid->bytes, &obj), expectNoInterface);
        EXPECT_EQ(obj, nullptr);
    }
    for (int i = 0; i < 3; ++i) {
        // Each round releases twice for one addRef. A counting object would return 2, 1 and 0; the
        // factory must answer 1 throughout.
        EXPECT_EQ(f->lpVtbl->addRef(f), 1u);
        EXPECT_EQ(f->lpVtbl->release(f), 1u);
        EXPECT_EQ(f->lpVtbl->release(f), 1u);
    }
}

TEST_F(FactoryHost, FactoryInfo) {
    PFactoryInfo info;
    fillFF(info);
    ASSERT_EQ(f->lpVtbl->getFactoryInfo(f, &info), expectOk);
    expectText8(info.vendor, "Nuvelant", "vendor");
    expectText8(info.url, PHASECURL_VENDOR_URL, "url");
    expectText8(info.email, PHASECURL_VENDOR_EMAIL, "email");
    EXPECT_EQ(info.flags, 16);
    EXPECT_EQ(f->lpVtbl->countClasses(f), 2);
}

TEST_F(FactoryHost, ClassInfo) {
    for (const ClassCase& c : classCases) {
        // Adds the class index to failure messages, including those from the helpers, which do not
        // know which class they are checking.
        SCOPED_TRACE(c.index);
        PClassInfo info;
        fillFF(info);
        ASSERT_EQ(f->lpVtbl->getClassInfo(f, c.index, &info), expectOk);
        expectClassHead(info, c);
        expectText8(info.name, c.name, "name");
    }
}

TEST_F(FactoryHost, ClassInfo2) {
    for (const ClassCase& c : classCases) {
        SCOPED_TRACE(c.index);
        PClassInfo2 info;
        fillFF(info);
        ASSERT_EQ(f->lpVtbl->getClassInfo2(f, c.index, &info), expectOk);
        expectClassHead(info, c);
        expectText8(info.name, c.name, "name");
        EXPECT_EQ(info.classFlags, c.classFlags);
        expectText8(info.subCategories, c.subCategories, "subCategories");
        // The class record leaves the vendor empty, while the factory's own record carries one.
        expectText8(info.vendor, "", "vendor");
        expectText8(info.version, "1.3.0.1", "version");
        // This text differs from the one in the Unicode record, so the two expectations cannot
        // share a constant.
        expectText8(info.sdkVersion, "VST VST 3.7.12 | Vorth", "sdkVersion");
    }
}

TEST_F(FactoryHost, ClassInfoUnicode) {
    for (const ClassCase& c : classCases) {
        SCOPED_TRACE(c.index);
        PClassInfoW info;
        fillFF(info);
        ASSERT_EQ(f->lpVtbl->getClassInfoUnicode(f, c.index, &info), expectOk);
        expectClassHead(info, c);
        expectText16Whole(info.name, c.name, "name");
        EXPECT_EQ(info.classFlags, c.classFlags);
        expectText8(info.subCategories, c.subCategories, "subCategories");
        // vendor: one zero unit, the rest of the field untouched.
        EXPECT_EQ(info.vendor[0], 0);
        // Two untouched 0xFF bytes read as one unit give 0xFFFF.
        for (size_t i = 1; i < 64; ++i) ASSERT_EQ(info.vendor[i], 0xFFFF) << "vendor unit " << i;
        expectText16Whole(info.version, "1.3.0.1", "version");
        expectText16Whole(info.sdkVersion, "VST 3.7.12", "sdkVersion");
    }
}

TEST_F(FactoryHost, InvalidClassIndexLeavesTheRecordAlone) {
    // 2 is the first index past the end, the negative ones catch a check of the upper bound alone,
    // and the extremes catch arithmetic on the index before it is checked.
    for (int32_t index : {2, -1, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(index);
        PClassInfo a;
        PClassInfo2 b;
        PClassInfoW c;
        fillFF(a);
        fillFF(b);
        fillFF(c);
        EXPECT_EQ(f->lpVtbl->getClassInfo(f, index, &a), expectInvalidArgument);
        EXPECT_EQ(f->lpVtbl->getClassInfo2(f, index, &b), expectInvalidArgument);
        EXPECT_EQ(f->lpVtbl->getClassInfoUnicode(f, index, &c), expectInvalidArgument);
        EXPECT_TRUE(allFF(a));
        EXPECT_TRUE(allFF(b));
        EXPECT_TRUE(allFF(c));
    }
}

TEST_F(FactoryHost, HostContextIsNotImplemented) {
    host::HostContext context;
    EXPECT_EQ(f->lpVtbl->setHostContext(f, context.unknown()), expectNotImplemented);
    EXPECT_EQ(f->lpVtbl->setHostContext(f, nullptr), expectNotImplemented);
    // Refusing the context is not enough: the factory must not have queried it or kept it either.
    EXPECT_EQ(context.queries, 0);
    EXPECT_EQ(context.refCount, 0u) << "the factory keeps no reference on the context";
    EXPECT_EQ(f->lpVtbl->countClasses(f), 2);
}

TEST_F(FactoryHost, UnknownClassGivesNullAndNoInterface) {
    unsigned char nearPlugin[16];
    std::memcpy(nearPlugin, pluginCid, 16);
    // Byte 8 goes from 0xA2 to 0x22 on both platforms, as it lies in the half that has the same
    // order in both layouts.
    nearPlugin[8] ^= 0x80;
    const unsigned char zero[16] = {};
    // componentIid is a real identifier, but of an interface, so it must not be taken for a class.
    for (const unsigned char* cid : {static_cast<const unsigned char*>(nearPlugin), zero, componentIid}) {
        void* obj = &obj;
        // Asks for FUnknown, which any component object answers to, so that the refusal can only
        // come from the class identifier.
        EXPECT_EQ(f->lpVtbl->createInstance(f, reinterpret_cast<const char*>(cid), Steinberg_FUnknown_iid.bytes, &obj),
                  expectNoInterface);
        EXPECT_EQ(obj, nullptr);
    }
}

}  // namespace
