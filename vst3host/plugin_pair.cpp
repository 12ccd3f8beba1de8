/*
 * Brings a processor and its controller up together and takes them down again. open leaves both
 * initialized, start and stop run the processing sequence on the processor, and started_ records
 * whether there is anything to stop. start and carryState use the components directly, so they
 * need a successful open first.
 */
#include "vst3host/plugin_pair.h"

#include "vst3host/factory_classes.h"
#include "vst3host/processor_start.h"

namespace host {

bool PluginPair::open(IPluginFactory3* f, FUnknown* context, IComponentHandler* handler, std::string* error) {
    // Gives back an earlier pair, so that one object can be opened again.
    close();
    Tuid cid;
    if (!findClass(f, audioModuleClass, &cid)) {
        if (error != nullptr) *error = std::string("the factory lists no \"") + audioModuleClass + "\"";
        return false;
    }
    if (!processor_.create(f, cid, context, error)) return false;
    Tuid controllerCid;
    IComponent* c = processor_.component;
    // Each step needs the one before it, and the first failure skips the rest and releases
    // whatever was created.
    if (!checkCall(c->lpVtbl->getControllerClassId(c, controllerCid.bytes), "getControllerClassId", error) ||
        !controller_.create(f, controllerCid, context, handler, error) || !carryState(nullptr, error)) {
        close();
        return false;
    }
    return true;
}

bool PluginPair::start(const ProcessSetup& setup, std::string* error) {
    started_ = true;  // whatever part of the sequence ran is undone by stop
    return startProcessing(processor_.component, processor_.audio, setup, error);
}

bool PluginPair::stop(std::string* error) {
    if (!started_) return true;
    // Cleared before the calls, so close does not repeat a stop that failed.
    started_ = false;
    return stopProcessing(processor_.component, processor_.audio, error);
}

bool PluginPair::carryState(std::vector<uint8_t>* bytes, std::string* error) {
    MemoryStream state;
    IComponent* c = processor_.component;
    IEditController* e = controller_.controller;
    if (!checkCall(c->lpVtbl->getState(c, state.stream()), "getState of the processor", error)) return false;
    if (bytes != nullptr) *bytes = state.bytes;
    // The controller reads the same stream the processor has just written, so it must start from
    // the beginning again.
    state.rewind();
    return checkCall(e->lpVtbl->setComponentState(e, state.stream()), "setComponentState of the controller", error);
}

void PluginPair::close() {
    if (started_) stop(nullptr);
    controller_.release();
    processor_.release();
}

}  // namespace host
