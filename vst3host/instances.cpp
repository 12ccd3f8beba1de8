#include "vst3host/instances.h"

#include "vst3host/text.h"
#include "vst3/iids.h"

namespace host {

bool checkCall(tresult r, const std::string& what, std::string* error) {
    if (r == kResultOk) return true;
    if (error != nullptr) *error = what + " failed with " + resultName(r);
    return false;
}

IAudioProcessor* audioProcessorOf(IComponent* component) {
    void* obj = nullptr;
    if (component->lpVtbl->queryInterface(component, Steinberg_Vst_IAudioProcessor_iid.bytes, &obj) != kResultOk) {
        return nullptr;
    }
    return static_cast<IAudioProcessor*>(obj);
}

namespace {

// createInstance of cid for iid; a result of kResultOk with no object is a
// failure too.
bool createOf(IPluginFactory3* f, const Tuid& cid, const Tuid& iid, const std::string& what, void** obj,
              std::string* error) {
    *obj = nullptr;
    if (!checkCall(f->lpVtbl->createInstance(f, cid.bytes, iid.bytes, obj), "createInstance of " + what, error)) {
        *obj = nullptr;
        return false;
    }
    if (*obj == nullptr) {
        if (error != nullptr) *error = "createInstance of " + what + " gave no object";
        return false;
    }
    return true;
}

}  // namespace

bool Processor::create(IPluginFactory3* f, const Tuid& cid, FUnknown* context, std::string* error) {
    release();
    void* obj = nullptr;
    if (!createOf(f, cid, Steinberg_Vst_IComponent_iid, "the processor " + tuidHex(cid.bytes) + " (IComponent)", &obj,
                  error)) {
        return false;
    }
    component = static_cast<IComponent*>(obj);
    audio = audioProcessorOf(component);
    if (audio == nullptr) {
        if (error != nullptr) *error = "the processor offers no IAudioProcessor";
        release();
        return false;
    }
    if (context != nullptr) {
        if (!checkCall(component->lpVtbl->initialize(component, context), "initialize of the processor", error)) {
            release();
            return false;
        }
        initialized = true;
    }
    return true;
}

uint32_t Processor::release() {
    uint32_t left = 0;
    if (audio != nullptr) audio->lpVtbl->release(audio);
    if (component != nullptr) {
        if (initialized) component->lpVtbl->terminate(component);
        left = component->lpVtbl->release(component);
    }
    audio = nullptr;
    component = nullptr;
    initialized = false;
    return left;
}

bool Controller::create(IPluginFactory3* f, const Tuid& cid, FUnknown* context, IComponentHandler* handler,
                        std::string* error) {
    release();
    void* obj = nullptr;
    if (!createOf(f, cid, Steinberg_Vst_IEditController_iid,
                  "the controller " + tuidHex(cid.bytes) + " (IEditController)", &obj, error)) {
        return false;
    }
    controller = static_cast<IEditController*>(obj);
    if (context != nullptr) {
        if (!checkCall(controller->lpVtbl->initialize(controller, context), "initialize of the controller", error)) {
            release();
            return false;
        }
        initialized = true;
    }
    if (handler != nullptr) {
        if (!checkCall(controller->lpVtbl->setComponentHandler(controller, handler), "setComponentHandler", error)) {
            release();
            return false;
        }
        handlerSet = true;
    }
    return true;
}

uint32_t Controller::release() {
    uint32_t left = 0;
    if (controller != nullptr) {
        if (handlerSet) controller->lpVtbl->setComponentHandler(controller, nullptr);
        if (initialized) controller->lpVtbl->terminate(controller);
        left = controller->lpVtbl->release(controller);
    }
    controller = nullptr;
    initialized = handlerSet = false;
    return left;
}

}  // namespace host
