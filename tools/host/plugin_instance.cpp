/*
 * Drives one processor and its controller through their lpVtbl tables. create must succeed first,
 * as the other steps use the pointers and parameter list it fills in; startWith, activate, any
 * number of process calls and finish follow. Each step stops at the first refusal, leaves the
 * reason in error_ and returns false. Flags record how far the set-up got, and close reads them to
 * undo just that much, so a failure at any point needs no clean-up by the caller.
 */
#include "plugin_instance.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_text.h"
#include "vst3/iids.h"

namespace {

// A code without a name here is given as its decimal number.
std::string resultName(tresult r) {
    switch (r) {
        case kResultOk: return "kResultOk";
        case kResultFalse: return "kResultFalse";
        case kInvalidArgument: return "kInvalidArgument";
        case kNotImplemented: return "kNotImplemented";
        case kNoInterface: return "kNoInterface";
        case kOutOfMemory: return "kOutOfMemory";
        default: return std::to_string(r);
    }
}

// Takes the first class whose category matches exactly. An entry that cannot be read is skipped
// rather than ending the search, and cid is written only when true is returned.
bool findClass(IPluginFactory3* f, const char* category, char (&cid)[16]) {
    const int32_t count = f->lpVtbl->countClasses(f);
    for (int32_t i = 0; i < count; ++i) {
        PClassInfo info;
        // Zeroed so that a field the module leaves unwritten reads as empty text, not as leftovers
        // from the stack.
        std::memset(&info, 0, sizeof info);
        if (f->lpVtbl->getClassInfo(f, i, &info) != kResultOk) continue;
        if (fieldText8(info.category, sizeof info.category) == category) {
            std::memcpy(cid, info.cid, 16);
            return true;
        }
    }
    return false;
}

// Rounds by printing and reading back: 0.49999999999999994 becomes "0.5" and then 0.5.
double roundedTo12Digits(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", v);
    return std::strtod(text, nullptr);
}

}  // namespace

// Anything but kResultOk counts as failure, kResultFalse included. Callers for whom another code
// is acceptable must test for it first.
bool PluginInstance::check(tresult r, const std::string& what) {
    if (r == kResultOk) return true;
    error_ = what + " failed with " + resultName(r);
    return false;
}

bool PluginInstance::fail(const std::string& why) {
    error_ = why;
    return false;
}

bool PluginInstance::create(IPluginFactory3* f) {
    char cid[16];
    if (!findClass(f, "Audio Module Class", cid)) return fail("the factory lists no \"Audio Module Class\"");
    void* obj = nullptr;
    if (!check(f->lpVtbl->createInstance(f, cid, Steinberg_Vst_IComponent_iid.bytes, &obj),
               "createInstance of the processor (IComponent)")) {
        return false;
    }
    if (obj == nullptr) return fail("createInstance of the processor gave no object");
    // Stored at once, so that close() releases the object if any later step fails.
    component_ = static_cast<IComponent*>(obj);
    obj = nullptr;
    if (!check(component_->lpVtbl->queryInterface(component_, Steinberg_Vst_IAudioProcessor_iid.bytes, &obj),
               "queryInterface of the processor for IAudioProcessor")) {
        return false;
    }
    audio_ = static_cast<IAudioProcessor*>(obj);
    // The context is a member and so outlives the plug-in's use of it: the destructor runs close()
    // before members are destroyed.
    if (!check(component_->lpVtbl->initialize(component_, context_.unknown()), "initialize of the processor")) {
        return false;
    }
    // Set only after success, because close() calls terminate just for objects that were
    // initialized.
    componentInitialized_ = true;

    char controllerCid[16];
    // The processor names the class of its controller, which is then created from the same factory
    // as a separate object.
    if (!check(component_->lpVtbl->getControllerClassId(component_, controllerCid), "getControllerClassId")) {
        return false;
    }
    obj = nullptr;
    if (!check(f->lpVtbl->createInstance(f, controllerCid, Steinberg_Vst_IEditController_iid.bytes, &obj),
               "createInstance of the controller " + tuidHex(controllerCid) + " (IEditController)")) {
        return false;
    }
    if (obj == nullptr) return fail("createInstance of the controller gave no object");
    controller_ = static_cast<IEditController*>(obj);
    if (!check(controller_->lpVtbl->initialize(controller_, context_.unknown()), "initialize of the controller")) {
        return false;
    }
    controllerInitialized_ = true;
    if (!check(controller_->lpVtbl->setComponentHandler(controller_, handler_.handler()), "setComponentHandler")) {
        return false;
    }
    handlerSet_ = true;

    // The controller's order becomes the index into parameters_, and startWith also takes it as
    // the order of the values in the state.
    const int32_t count = controller_->lpVtbl->getParameterCount(controller_);
    for (int32_t i = 0; i < count; ++i) {
        ParameterInfo info;
        std::memset(&info, 0, sizeof info);
        if (!check(controller_->lpVtbl->getParameterInfo(controller_, i, &info),
                   "getParameterInfo(" + std::to_string(i) + ")")) {
            return false;
        }
        InstanceParameter p;
        p.id = info.id;
        p.title = fieldText16(info.title, 128);
        p.units = fieldText16(info.units, 128);
        // The ends are asked from the controller, so min may be above max if its mapping falls;
        // describeParameters puts them in order.
        p.min = controller_->lpVtbl->normalizedParamToPlain(controller_, p.id, 0.0);
        p.max = controller_->lpVtbl->normalizedParamToPlain(controller_, p.id, 1.0);
        parameters_.push_back(p);
    }
    return true;
}

double PluginInstance::toNormalized(int parameter, double plain) {
    const double n = controller_->lpVtbl->plainParamToNormalized(controller_, parameters_[parameter].id, plain);
    // A host keeps normalized values within 0..1.
    return n < 0.0 ? 0.0 : n > 1.0 ? 1.0 : n;
}

double PluginInstance::toPlain(int parameter, double normalized) {
    return controller_->lpVtbl->normalizedParamToPlain(controller_, parameters_[parameter].id, normalized);
}

// Reads the processor's current state, overwrites the given values in it and hands the result to
// both objects. Call it before activate, so that the first block already runs with these settings.
bool PluginInstance::startWith(const std::vector<double>& plain) {
    MemoryStream state;
    if (!check(component_->lpVtbl->getState(component_, state.stream()), "getState of the processor")) return false;
    // The state holds each parameter's plain value as a little-endian
    // 32-bit float, in parameter order.
    if (state.bytes.size() != 4 * parameters_.size()) {
        return fail("the processor's state is " + std::to_string(state.bytes.size()) + " bytes, not one float per " +
                    "parameter; it cannot be started with given values");
    }
    // A shorter list leaves the remaining parameters at their own values, and surplus entries are
    // ignored.
    for (size_t i = 0; i < plain.size() && i < parameters_.size(); ++i) {
        if (std::isnan(plain[i])) continue;
        const float v = static_cast<float>(plain[i]);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        // Shifting gives the same byte order on any machine: 1.0f has the bits 0x3F800000 and is
        // stored as 00 00 80 3F.
        for (int b = 0; b < 4; ++b) state.bytes[4 * i + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
    // Rewound before each reader, so that both the processor and the controller start at the first
    // byte.
    state.position = 0;
    if (!check(component_->lpVtbl->setState(component_, state.stream()), "setState of the processor")) return false;
    state.position = 0;
    // The controller gets the same bytes, or its values would differ from those the processor runs
    // with.
    return check(controller_->lpVtbl->setComponentState(controller_, state.stream()),
                 "setComponentState of the controller");
}

bool PluginInstance::activate(double sampleRate, int32_t maxBlock) {
    IComponent* c = component_;
    IAudioProcessor* a = audio_;
    if (c->lpVtbl->getBusCount(c, kAudio, kInput) < 1 || c->lpVtbl->getBusCount(c, kAudio, kOutput) < 1) {
        return fail("the processor has no audio input or no audio output bus");
    }
    if (!check(c->lpVtbl->activateBus(c, kAudio, kInput, 0, 1), "activateBus of the audio input") ||
        !check(c->lpVtbl->activateBus(c, kAudio, kOutput, 0, 1), "activateBus of the audio output")) {
        return false;
    }
    SpeakerArrangement in = kSpeakerM;
    SpeakerArrangement out = kSpeakerM;
    // VST 3 expects the arrangement and the set-up to be settled while the processor is inactive,
    // so both come before setActive.
    if (!check(a->lpVtbl->setBusArrangements(a, &in, 1, &out, 1), "setBusArrangements mono to mono") ||
        !check(a->lpVtbl->canProcessSampleSize(a, kSample32), "canProcessSampleSize for 32-bit floats")) {
        return false;
    }
    // The mode and sample size must agree with what process() passes, and maxBlock is the most
    // samples one process() call may hold.
    ProcessSetup setup{kOffline, kSample32, maxBlock, sampleRate};
    if (!check(a->lpVtbl->setupProcessing(a, &setup), "setupProcessing at " + std::to_string(sampleRate) + " Hz")) {
        return false;
    }
    if (!check(c->lpVtbl->setActive(c, 1), "setActive(true)")) return false;
    // Set before setProcessing is tried, so that close() deactivates the processor even if that
    // call fails.
    active_ = true;
    // setProcessing is optional for a processor: not implementing it is no failure.
    const tresult r = a->lpVtbl->setProcessing(a, 1);
    if (r != kNotImplemented && !check(r, "setProcessing(true)")) return false;
    // Also set when setProcessing is not implemented; the matching call at the end then gives the
    // same harmless answer.
    processing_ = true;
    return true;
}

// n must not exceed the maxBlock given to activate. Input and output buses point to the same
// channel, so the result replaces the input.
bool PluginInstance::process(float* samples, int32_t n, HostParameterChanges& changes) {
    float* channel = samples;
    AudioBusBuffers inBus{};
    inBus.numChannels = 1;
    inBus.channelBuffers32 = &channel;
    AudioBusBuffers outBus{};
    outBus.numChannels = 1;
    outBus.channelBuffers32 = &channel;
    // Zero-initialized, so whatever is not set below, such as events or output parameter changes,
    // is passed as absent.
    ProcessData data{};
    data.processMode = kOffline;
    data.symbolicSampleSize = kSample32;
    data.numSamples = n;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = changes.changes();
    return check(audio_->lpVtbl->process(audio_, &data), "process");
}

bool PluginInstance::finish() {
    // Undoes activate in reverse order. Each flag is cleared before its result is judged, so
    // close() does not repeat a call that failed; if this one fails, active_ stays set and close()
    // still deactivates.
    const tresult r = audio_->lpVtbl->setProcessing(audio_, 0);
    processing_ = false;
    if (r != kNotImplemented && !check(r, "setProcessing(false)")) return false;
    active_ = false;
    return check(component_->lpVtbl->setActive(component_, 0), "setActive(false)");
}

// Results are ignored, since the remaining steps must run whatever a single one answers. A second
// call does nothing, because the pointers and flags are reset.
void PluginInstance::close() {
    if (processing_) audio_->lpVtbl->setProcessing(audio_, 0);
    if (active_) component_->lpVtbl->setActive(component_, 0);
    processing_ = active_ = false;
    if (controller_ != nullptr) {
        // Detached first, so that the controller keeps no pointer to handler_, which is destroyed
        // with this object.
        if (handlerSet_) controller_->lpVtbl->setComponentHandler(controller_, nullptr);
        if (controllerInitialized_) controller_->lpVtbl->terminate(controller_);
        controller_->lpVtbl->release(controller_);
    }
    // queryInterface gave this pointer a reference of its own, released apart from the
    // component's.
    if (audio_ != nullptr) audio_->lpVtbl->release(audio_);
    if (component_ != nullptr) {
        if (componentInitialized_) component_->lpVtbl->terminate(component_);
        component_->lpVtbl->release(component_);
    }
    controller_ = nullptr;
    audio_ = nullptr;
    component_ = nullptr;
    handlerSet_ = controllerInitialized_ = componentInitialized_ = false;
}

std::vector<AutomatedParameter> describeParameters(PluginInstance& probe) {
    std::vector<AutomatedParameter> out;
    for (size_t i = 0; i < probe.parameters().size(); ++i) {
        const InstanceParameter& p = probe.parameters()[i];
        AutomatedParameter a;
        a.title = p.title;
        a.units = p.units;
        // The ends as the controller maps normalized 0 and 1, to 12 digits:
        // its logarithmic mapping gives 19999.999999999996 for 20000.
        a.min = roundedTo12Digits(std::fmin(p.min, p.max));
        // fmin and fmax give min <= max even for a mapping that falls from normalized 0 to 1.
        a.max = roundedTo12Digits(std::fmax(p.min, p.max));
        const int index = static_cast<int>(i);
        // index is copied because it ends with this pass of the loop. probe is held by reference,
        // so the functions need its controller and must not be called after close().
        a.toNormalized = [&probe, index](double plain) { return probe.toNormalized(index, plain); };
        a.toPlain = [&probe, index](double n) { return probe.toPlain(index, n); };
        out.push_back(a);
    }
    return out;
}
