#include "vst3host/factory_classes.h"

#include <cstring>

#include "vst3host/text.h"

namespace host {

std::vector<ClassRecord> factoryClasses(IPluginFactory3* f) {
    std::vector<ClassRecord> out;
    const int32_t count = f->lpVtbl->countClasses(f);
    for (int32_t i = 0; i < count; ++i) {
        PClassInfo info;
        std::memset(&info, 0, sizeof info);
        if (f->lpVtbl->getClassInfo(f, i, &info) != kResultOk) continue;
        ClassRecord r;
        r.index = i;
        std::memcpy(r.cid.bytes, info.cid, 16);
        r.cardinality = info.cardinality;
        r.category = fieldText8(info.category, sizeof info.category);
        r.name = fieldText8(info.name, sizeof info.name);
        out.push_back(r);
    }
    return out;
}

bool findClass(IPluginFactory3* f, const char* category, Tuid* cid) {
    for (const ClassRecord& r : factoryClasses(f)) {
        if (r.category == category) {
            *cid = r.cid;
            return true;
        }
    }
    return false;
}

bool factoryOffers(IPluginFactory3* f, const Tuid& iid) {
    void* obj = nullptr;
    const tresult r = f->lpVtbl->queryInterface(f, iid.bytes, &obj);
    if (r != kResultOk || obj == nullptr) return false;
    auto* same = static_cast<IPluginFactory3*>(obj);
    same->lpVtbl->release(same);
    return true;
}

}  // namespace host
