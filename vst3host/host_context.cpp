#include "vst3host/host_context.h"

#include "vst3/iids.h"

namespace host {

namespace {

HostContext* self(FUnknown* u) {
    return reinterpret_cast<HostContext*>(u);
}

tresult contextQuery(FUnknown* u, const char* iid, void** obj) {
    ++self(u)->queries;
    if (obj == nullptr) return kInvalidArgument;
    if (iid == nullptr || !tuidEqual(iid, Steinberg_FUnknown_iid)) {
        *obj = nullptr;
        return kNoInterface;
    }
    ++self(u)->refCount;
    *obj = u;
    return kResultOk;
}

uint32_t contextAddRef(FUnknown* u) {
    return ++self(u)->refCount;
}

uint32_t contextRelease(FUnknown* u) {
    HostContext* c = self(u);
    if (c->refCount > 0) --c->refCount;
    return c->refCount;
}

const FUnknownVtbl contextVtbl = {contextQuery, contextAddRef, contextRelease};

}  // namespace

HostContext::HostContext() : iface{&contextVtbl} {}

}  // namespace host
