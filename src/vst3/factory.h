// The plug-in factory interface (IPluginFactory, 2 and 3) and its records.
#pragma once

#include "vst3/base.h"

// Defines the records and the function table through which a host lists a module's classes and
// creates objects from them. A host reads the class count, fetches a record by index in one of
// three formats, and passes the cid found there to createInstance with the interface it wants. The
// records hold their text inline in fixed arrays, so they carry no pointers to own or free.
// Offsets, sizes and slot numbers are checked at compile time because host and module are built
// separately.
constexpr int32_t kClassesDiscardable = 1;
constexpr int32_t kLicenseCheck = 2;
// The values are bits for PFactoryInfo::flags, and 4 is not among those defined here, so the
// sequence goes from 2 to 8.
constexpr int32_t kComponentNonDiscardable = 8;
constexpr int32_t kUnicode = 16;
// The largest int32_t, used as a cardinality that sets no practical limit on instances.
constexpr int32_t kManyInstances = 0x7FFFFFFF;
// These two belong to classFlags, which is unsigned, and not to the factory's flags. The value 1
// means something different in each field.
constexpr uint32_t kDistributable = 1;
constexpr uint32_t kSimpleModeSupported = 2;

// The text arrays include the terminator, so vendor holds at most 63 characters. They add up to 64
// + 256 + 128 = 448 bytes, where flags begins.
struct PFactoryInfo {
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
};
static_assert(offsetof(PFactoryInfo, vendor) == 0, "PFactoryInfo::vendor");
static_assert(offsetof(PFactoryInfo, url) == 64, "PFactoryInfo::url");
static_assert(offsetof(PFactoryInfo, email) == 320, "PFactoryInfo::email");
static_assert(offsetof(PFactoryInfo, flags) == 448, "PFactoryInfo::flags");
static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4, "PFactoryInfo");

struct PClassInfo {
    // Sixteen raw bytes that may contain zeros, with no terminator: compare and copy them by size,
    // not as a string.
    char cid[16];
    int32_t cardinality;
    char category[32];
    char name[64];
};
static_assert(offsetof(PClassInfo, cid) == 0, "PClassInfo::cid");
static_assert(offsetof(PClassInfo, cardinality) == 16, "PClassInfo::cardinality");
static_assert(offsetof(PClassInfo, category) == 20, "PClassInfo::category");
static_assert(offsetof(PClassInfo, name) == 52, "PClassInfo::name");
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4, "PClassInfo");

// The first 116 bytes match PClassInfo field for field; the additions start at classFlags.
struct PClassInfo2 {
    char cid[16];
    int32_t cardinality;
    char category[32];
    char name[64];
    uint32_t classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};
static_assert(offsetof(PClassInfo2, cid) == 0, "PClassInfo2::cid");
static_assert(offsetof(PClassInfo2, cardinality) == 16, "PClassInfo2::cardinality");
static_assert(offsetof(PClassInfo2, category) == 20, "PClassInfo2::category");
static_assert(offsetof(PClassInfo2, name) == 52, "PClassInfo2::name");
static_assert(offsetof(PClassInfo2, classFlags) == 116, "PClassInfo2::classFlags");
static_assert(offsetof(PClassInfo2, subCategories) == 120, "PClassInfo2::subCategories");
static_assert(offsetof(PClassInfo2, vendor) == 248, "PClassInfo2::vendor");
static_assert(offsetof(PClassInfo2, version) == 312, "PClassInfo2::version");
static_assert(offsetof(PClassInfo2, sdkVersion) == 376, "PClassInfo2::sdkVersion");
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4, "PClassInfo2");

// Only name, vendor, version and sdkVersion widen to 16-bit units, while category and
// subCategories stay char. The wider name takes 128 bytes, so classFlags moves from 116 to 52 +
// 128 = 180, and the two longer records can't be cast to each other.
struct PClassInfoW {
    char cid[16];
    int32_t cardinality;
    char category[32];
    char16 name[64];
    uint32_t classFlags;
    char subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};
static_assert(offsetof(PClassInfoW, cid) == 0, "PClassInfoW::cid");
static_assert(offsetof(PClassInfoW, cardinality) == 16, "PClassInfoW::cardinality");
static_assert(offsetof(PClassInfoW, category) == 20, "PClassInfoW::category");
static_assert(offsetof(PClassInfoW, name) == 52, "PClassInfoW::name");
static_assert(offsetof(PClassInfoW, classFlags) == 180, "PClassInfoW::classFlags");
static_assert(offsetof(PClassInfoW, subCategories) == 184, "PClassInfoW::subCategories");
static_assert(offsetof(PClassInfoW, vendor) == 312, "PClassInfoW::vendor");
static_assert(offsetof(PClassInfoW, version) == 440, "PClassInfoW::version");
static_assert(offsetof(PClassInfoW, sdkVersion) == 568, "PClassInfoW::sdkVersion");
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4, "PClassInfoW");

struct IPluginFactory3;
// [any thread, also at once, before and after the module's entry] The
// factory holds no mutable data; createInstance only allocates and fills a
// new object. Record pointers are the caller's, filled during the call.
struct IPluginFactory3Vtbl {
    VST3_FUNKNOWN_SLOTS(IPluginFactory3);
    // Slots 3 to 6 form IPluginFactory, slot 7 adds IPluginFactory2, and slots 8 and 9 add
    // IPluginFactory3. As each interface extends the one before, a single table can serve all
    // three, provided that new slots never go in between.
    tresult (*getFactoryInfo)(IPluginFactory3* self, PFactoryInfo* info);
    int32_t (*countClasses)(IPluginFactory3* self);
    tresult (*getClassInfo)(IPluginFactory3* self, int32_t index, PClassInfo* info);
    // cid and iid have a string type but point to 16-byte identifiers, so they must not be
    // measured with strlen. The new object is returned through obj.
    tresult (*createInstance)(IPluginFactory3* self, FIDString cid, FIDString iid, void** obj);
    tresult (*getClassInfo2)(IPluginFactory3* self, int32_t index, PClassInfo2* info);
    tresult (*getClassInfoUnicode)(IPluginFactory3* self, int32_t index, PClassInfoW* info);
    tresult (*setHostContext)(IPluginFactory3* self, FUnknown* context);
};
struct IPluginFactory3 {
    const IPluginFactory3Vtbl* lpVtbl;
};
VST3_SLOT(IPluginFactory3Vtbl, getFactoryInfo, 3);
VST3_SLOT(IPluginFactory3Vtbl, countClasses, 4);
VST3_SLOT(IPluginFactory3Vtbl, getClassInfo, 5);
VST3_SLOT(IPluginFactory3Vtbl, createInstance, 6);
VST3_SLOT(IPluginFactory3Vtbl, getClassInfo2, 7);
VST3_SLOT(IPluginFactory3Vtbl, getClassInfoUnicode, 8);
VST3_SLOT(IPluginFactory3Vtbl, setHostContext, 9);
static_assert(sizeof(IPluginFactory3Vtbl) == 10 * sizeof(void*), "IPluginFactory3 has ten slots");
