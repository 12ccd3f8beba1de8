#include "vst3host/component_handler.h"

#include "vst3/iids.h"

namespace host {

namespace {

CountingHandler* self(IComponentHandler* h) {
    return reinterpret_cast<CountingHandler*>(h);
}

tresult queryInterface(IComponentHandler* h, const char* iid, void** obj) {
    ++self(h)->otherCalls;
    if (obj == nullptr) return kInvalidArgument;
    if (iid == nullptr ||
        !(tuidEqual(iid, Steinberg_FUnknown_iid) || tuidEqual(iid, Steinberg_Vst_IComponentHandler_iid))) {
        *obj = nullptr;
        return kNoInterface;
    }
    ++self(h)->addRefs;
    *obj = h;
    return kResultOk;
}
uint32_t addRef(IComponentHandler* h) {
    return static_cast<uint32_t>(++self(h)->addRefs);
}
uint32_t release(IComponentHandler* h) {
    return static_cast<uint32_t>(++self(h)->releases);
}
tresult beginEdit(IComponentHandler* h, ParamID) {
    ++self(h)->otherCalls;
    return kResultOk;
}
tresult performEdit(IComponentHandler* h, ParamID, ParamValue) {
    ++self(h)->otherCalls;
    return kResultOk;
}
tresult endEdit(IComponentHandler* h, ParamID) {
    ++self(h)->otherCalls;
    return kResultOk;
}
tresult restartComponent(IComponentHandler* h, int32_t) {
    ++self(h)->otherCalls;
    return kResultOk;
}

const IComponentHandlerVtbl handlerVtbl = {queryInterface, addRef,  release,         beginEdit,
                                           performEdit,    endEdit, restartComponent};

}  // namespace

CountingHandler::CountingHandler() : iface{&handlerVtbl} {}

}  // namespace host
