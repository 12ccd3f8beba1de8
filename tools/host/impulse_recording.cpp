#include "impulse_recording.h"

#include <cstdint>
#include <algorithm>
#include <cstring>

#include "host_objects.h"
#include "host_text.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/iids.h"

namespace {

constexpr int32_t blockSize = 4096;

// The processor's objects; given back in reverse order on every path.
struct Processor {
    HostContext context;
    IComponent* component = nullptr;
    IAudioProcessor* audio = nullptr;
    bool initialized = false;
    bool active = false;
    std::string* error = nullptr;

    ~Processor() {
        if (active) component->lpVtbl->setActive(component, 0);
        if (audio != nullptr) audio->lpVtbl->release(audio);
        if (component != nullptr) {
            if (initialized) component->lpVtbl->terminate(component);
            component->lpVtbl->release(component);
        }
    }

    bool check(tresult r, const char* what) {
        if (r == kResultOk) return true;
        *error = std::string(what) + " failed with result " + std::to_string(r);
        return false;
    }
};

bool audioModuleClass(IPluginFactory3* f, char (&cid)[16]) {
    const int32_t count = f->lpVtbl->countClasses(f);
    for (int32_t i = 0; i < count; ++i) {
        PClassInfo info;
        std::memset(&info, 0, sizeof info);
        if (f->lpVtbl->getClassInfo(f, i, &info) != kResultOk) continue;
        if (fieldText8(info.category, sizeof info.category) == "Audio Module Class") {
            std::memcpy(cid, info.cid, 16);
            return true;
        }
    }
    return false;
}

void putFloat(std::vector<uint8_t>& bytes, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

}  // namespace

bool recordImpulseResponse(IPluginFactory3* factory, const ImpulseSettings& settings, size_t length,
                           std::vector<float>& ir, std::string& error) {
    Processor p;
    p.error = &error;
    char cid[16];
    if (!audioModuleClass(factory, cid)) {
        error = "the factory lists no \"Audio Module Class\"";
        return false;
    }
    void* obj = nullptr;
    if (!p.check(factory->lpVtbl->createInstance(factory, cid, Steinberg_Vst_IComponent_iid.bytes, &obj),
                 "createInstance of the processor")) {
        return false;
    }
    p.component = static_cast<IComponent*>(obj);
    obj = nullptr;
    if (!p.check(p.component->lpVtbl->queryInterface(p.component, Steinberg_Vst_IAudioProcessor_iid.bytes, &obj),
                 "queryInterface for IAudioProcessor")) {
        return false;
    }
    p.audio = static_cast<IAudioProcessor*>(obj);
    if (!p.check(p.component->lpVtbl->initialize(p.component, p.context.unknown()), "initialize")) return false;
    p.initialized = true;

    // The state is the two plain values, Cutoff then Q, as little-endian floats.
    MemoryStream state;
    putFloat(state.bytes, settings.cutoffHz);
    putFloat(state.bytes, settings.q);
    if (!p.check(p.component->lpVtbl->setState(p.component, state.stream()), "setState")) return false;

    SpeakerArrangement in = kSpeakerM;
    SpeakerArrangement out = kSpeakerM;
    ProcessSetup setup{kOffline, kSample32, blockSize, settings.rateHz};
    if (!p.check(p.component->lpVtbl->activateBus(p.component, kAudio, kInput, 0, 1), "activateBus (input)") ||
        !p.check(p.component->lpVtbl->activateBus(p.component, kAudio, kOutput, 0, 1), "activateBus (output)") ||
        !p.check(p.audio->lpVtbl->setBusArrangements(p.audio, &in, 1, &out, 1), "setBusArrangements") ||
        !p.check(p.audio->lpVtbl->setupProcessing(p.audio, &setup), "setupProcessing") ||
        !p.check(p.component->lpVtbl->setActive(p.component, 1), "setActive")) {
        return false;
    }
    p.active = true;

    std::vector<float> input(length, 0.0f);
    if (length > 0) input[0] = 1.0f;
    ir.assign(length, 0.0f);
    for (size_t start = 0; start < length; start += blockSize) {
        float* inPtr = input.data() + start;
        float* outPtr = ir.data() + start;
        AudioBusBuffers inBus{};
        inBus.numChannels = 1;
        inBus.channelBuffers32 = &inPtr;
        AudioBusBuffers outBus{};
        outBus.numChannels = 1;
        outBus.channelBuffers32 = &outPtr;
        ProcessData data{};
        data.processMode = kOffline;
        data.symbolicSampleSize = kSample32;
        data.numSamples = static_cast<int32_t>(std::min(length - start, static_cast<size_t>(blockSize)));
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        if (!p.check(p.audio->lpVtbl->process(p.audio, &data), "process")) return false;
    }
    return true;
}
