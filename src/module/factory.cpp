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

const char16 dataProductNameW[64] = u"Quillstone 2nd-order allpass example";
const char16 dataVST3ControllerNameW[64] = u"Quillstone 2nd-order allpass example Controller";
const char16 dataProductVersionW[64] = u"1.3.0.1";
const char16 dataVST3SDKVersionW[64] = u"VST 3.7.12";

namespace {

constexpr char vendorName[] = "Nuvelant";
constexpr char vendorUrl[] = PHASECURL_VENDOR_URL;
constexpr char vendorEmail[] = PHASECURL_VENDOR_EMAIL;
static_assert(sizeof(vendorUrl) <= sizeof(PFactoryInfo::url), "vendor URL fits its field");
static_assert(sizeof(vendorEmail) <= sizeof(PFactoryInfo::email), "vendor e-mail fits its field");

constexpr char productVersion[] = "1.3.0.1";
constexpr char sdkVersion8[] = "VST VST 3.7.12 | Vorth";

struct ClassDescription {
    const Tuid* cid;
    const char* category;
    const char* name;
    const char16* nameW;
    uint32_t classFlags;
    const char* subCategories;
};

const ClassDescription classes[2] = {
    {&dataPluginCID, "Audio Module Class", "Quillstone 2nd-order allpass example", dataProductNameW,
     kDistributable, "Fx|Filter"},
    {&dataControllerCID, "Component Controller Class", "Quillstone 2nd-order allpass example Controller",
     dataVST3ControllerNameW, 0, ""},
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
