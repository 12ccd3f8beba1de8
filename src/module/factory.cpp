#include "module/factory.h"

#include <cstring>

#include "controller/controller.h"
#include "objects/class_ids.h"
#include "processor/plugin.h"
#include "vst3/iids.h"

#ifndef PHASECURL_VENDOR_URL
#error "PHASECURL_VENDOR_URL comes from the build configuration"
#endif
#ifndef PHASECURL_VENDOR_EMAIL
#error "PHASECURL_VENDOR_EMAIL comes from the build configuration"
#endif
#if !defined(PHASECURL_PRODUCT_NAME) || !defined(PHASECURL_PRODUCT_VERSION)
#error "PHASECURL_PRODUCT_NAME and PHASECURL_PRODUCT_VERSION come from the build configuration"
#endif

// The name, the version and the SDK's version, each written once. The
// product name and version are the project's (CMakeLists.txt); the UTF-16
// forms are the same literals with the u prefix, joined at compile time.
#define PHASECURL_CONTROLLER_NAME PHASECURL_PRODUCT_NAME " Controller"
#define PHASECURL_SDK_VERSION "VST 3.7.12"
// UTF-16 text of a narrow literal (ASCII only, as all of the texts here are).
#define PHASECURL_UTF16(text) u"" text

const char16 dataProductNameW[64] = PHASECURL_UTF16(PHASECURL_PRODUCT_NAME);
const char16 dataVST3ControllerNameW[64] = PHASECURL_UTF16(PHASECURL_CONTROLLER_NAME);
const char16 dataProductVersionW[64] = PHASECURL_UTF16(PHASECURL_PRODUCT_VERSION);
const char16 dataVST3SDKVersionW[64] = PHASECURL_UTF16(PHASECURL_SDK_VERSION);

namespace {

constexpr char vendorName[] = "Nuvelant";
constexpr char vendorUrl[] = PHASECURL_VENDOR_URL;
constexpr char vendorEmail[] = PHASECURL_VENDOR_EMAIL;
static_assert(sizeof(vendorUrl) <= sizeof(PFactoryInfo::url), "vendor URL fits its field");
static_assert(sizeof(vendorEmail) <= sizeof(PFactoryInfo::email), "vendor e-mail fits its field");

constexpr char productName[] = PHASECURL_PRODUCT_NAME;
constexpr char controllerName[] = PHASECURL_CONTROLLER_NAME;
constexpr char productVersion[] = PHASECURL_PRODUCT_VERSION;
// The two records give the SDK's version differently, and each stays as
// hosts have always read it: they keep the class descriptions they scanned
// (and moduleinfo.json repeats them), so a changed text would look like a
// different build of the plug-in. The 8-bit record carries "VST " before the
// SDK's own version text and the build's mark after it; the UTF-16 record
// carries the SDK's version text alone.
constexpr char sdkVersion8[] = "VST " PHASECURL_SDK_VERSION " | Vorth";
// The 8-bit texts fit their fields with their terminators (a UTF-16 text too
// long for its 64 units does not compile).
static_assert(sizeof(controllerName) <= sizeof(PClassInfo::name), "the longest name fits its field");
static_assert(sizeof(productVersion) <= sizeof(PClassInfo2::version), "the version fits its field");
static_assert(sizeof(sdkVersion8) <= sizeof(PClassInfo2::sdkVersion), "the SDK version fits its field");

struct ClassDescription {
    const Tuid* cid;
    const char* category;
    const char* name;
    const char16* nameW;
    uint32_t classFlags;
    const char* subCategories;
};

const ClassDescription classes[2] = {
    {&dataPluginCID, "Audio Module Class", productName, dataProductNameW, kDistributable, "Fx|Filter"},
    {&dataControllerCID, "Component Controller Class", controllerName, dataVST3ControllerNameW, 0, ""},
};

// Writes the text and its terminating zero at the start of the field; the
// bytes after the terminator keep what the caller's record held.
template <size_t N>
void putText(char (&field)[N], const char* text) {
    const size_t len = std::strlen(text);
    std::memcpy(field, text, len + 1);
}

const ClassDescription* classAt(int32_t index) {
    if (index < 0 || index > 1) return nullptr;
    return &classes[index];
}

void putCommon(const ClassDescription& d, char (&cid)[16], int32_t& cardinality, char (&category)[32]) {
    std::memcpy(cid, d.cid->bytes, 16);
    cardinality = kManyInstances;
    putText(category, d.category);
}

tresult factoryQueryInterface(IPluginFactory3* self, const char* iid, void** obj) {
    if (tuidEqual(iid, Steinberg_FUnknown_iid) || tuidEqual(iid, Steinberg_IPluginFactory_iid) ||
        tuidEqual(iid, Steinberg_IPluginFactory2_iid) || tuidEqual(iid, Steinberg_IPluginFactory3_iid)) {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// The factory is static and not counted.
uint32_t factoryAddRef(IPluginFactory3*) {
    return 1;
}

uint32_t factoryRelease(IPluginFactory3*) {
    return 1;
}

tresult factoryGetFactoryInfo(IPluginFactory3*, PFactoryInfo* info) {
    putText(info->vendor, vendorName);
    putText(info->url, vendorUrl);
    putText(info->email, vendorEmail);
    info->flags = kUnicode;
    return kResultOk;
}

int32_t factoryCountClasses(IPluginFactory3*) {
    return 2;
}

tresult factoryGetClassInfo(IPluginFactory3*, int32_t index, PClassInfo* info) {
    const ClassDescription* d = classAt(index);
    if (d == nullptr) return kInvalidArgument;
    putCommon(*d, info->cid, info->cardinality, info->category);
    putText(info->name, d->name);
    return kResultOk;
}

tresult factoryCreateInstance(IPluginFactory3*, FIDString cid, FIDString iid, void** obj) {
    if (tuidEqual(cid, dataPluginCID)) return pluginCreateInstance(iid, obj);
    if (tuidEqual(cid, dataControllerCID)) return controllerCreateInstance(iid, obj);
    *obj = nullptr;
    return kNoInterface;
}

tresult factoryGetClassInfo2(IPluginFactory3*, int32_t index, PClassInfo2* info) {
    const ClassDescription* d = classAt(index);
    if (d == nullptr) return kInvalidArgument;
    putCommon(*d, info->cid, info->cardinality, info->category);
    putText(info->name, d->name);
    info->classFlags = d->classFlags;
    putText(info->subCategories, d->subCategories);
    putText(info->vendor, "");
    putText(info->version, productVersion);
    putText(info->sdkVersion, sdkVersion8);
    return kResultOk;
}

tresult factoryGetClassInfoUnicode(IPluginFactory3*, int32_t index, PClassInfoW* info) {
    const ClassDescription* d = classAt(index);
    if (d == nullptr) return kInvalidArgument;
    putCommon(*d, info->cid, info->cardinality, info->category);
    std::memcpy(info->name, d->nameW, sizeof info->name);
    info->classFlags = d->classFlags;
    putText(info->subCategories, d->subCategories);
    info->vendor[0] = 0;
    std::memcpy(info->version, dataProductVersionW, sizeof info->version);
    std::memcpy(info->sdkVersion, dataVST3SDKVersionW, sizeof info->sdkVersion);
    return kResultOk;
}

tresult factorySetHostContext(IPluginFactory3*, FUnknown*) {
    return kNotImplemented;
}

}  // namespace

const IPluginFactory3Vtbl factoryVtbl = {
    factoryQueryInterface,  factoryAddRef,        factoryRelease,
    factoryGetFactoryInfo,  factoryCountClasses,  factoryGetClassInfo,
    factoryCreateInstance,  factoryGetClassInfo2, factoryGetClassInfoUnicode,
    factorySetHostContext,
};

IPluginFactory3 factory = {&factoryVtbl};
