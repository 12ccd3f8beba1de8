// IAudioProcessor, IProcessContextRequirements and the processing records.
#pragma once

#include "vst3/base.h"

// Declaring the name is enough here, because ProcessData holds nothing but pointers to it.
struct IParameterChanges;

// Values of symbolicSampleSize, which tells which member of the AudioBusBuffers union is valid.
constexpr int32_t kSample32 = 0;
constexpr int32_t kSample64 = 1;
constexpr int32_t kRealtime = 0;
constexpr int32_t kPrefetch = 1;
constexpr int32_t kOffline = 2;
constexpr SpeakerArrangement kSpeakerL = 1;
constexpr SpeakerArrangement kSpeakerR = 2;
// Mono has a bit of its own and is not the left speaker alone. The cast makes the shift 64 bits
// wide like the type; the value is 0x80000, while kStereo is 1 | 2 = 3.
constexpr SpeakerArrangement kSpeakerM = SpeakerArrangement(1) << 19;
constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;

// Shared with the host as raw memory, so field order and widths are fixed. The three integers fill
// 12 bytes and 4 bytes of padding bring the double to offset 16.
struct ProcessSetup {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t maxSamplesPerBlock;
    double sampleRate;
};
static_assert(offsetof(ProcessSetup, processMode) == 0, "ProcessSetup::processMode");
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4, "ProcessSetup::symbolicSampleSize");
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8, "ProcessSetup::maxSamplesPerBlock");
static_assert(offsetof(ProcessSetup, sampleRate) == 16, "ProcessSetup::sampleRate");
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8, "ProcessSetup");

struct AudioBusBuffers {
    int32_t numChannels;
    // One bit per channel, bit 0 for the first. writeSilence in process.cpp zeroes the samples
    // themselves and leaves these bits alone.
    uint64_t silenceFlags;
    // Both members are the same pointer at offset 16, an array of numChannels channel pointers.
    // The processor's block code goes through the 32-bit view, which holds for kSample32 blocks.
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};
static_assert(offsetof(AudioBusBuffers, numChannels) == 0, "AudioBusBuffers::numChannels");
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8, "AudioBusBuffers::silenceFlags");
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16, "AudioBusBuffers::channelBuffers32");
static_assert(offsetof(AudioBusBuffers, channelBuffers64) == 16, "AudioBusBuffers::channelBuffers64");
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8, "AudioBusBuffers");

// What the host passes for one block. Five integers take 20 bytes, 4 bytes of padding follow, and
// seven 8-byte pointers from offset 24 end at 80.
struct ProcessData {
    int32_t processMode;
    int32_t symbolicSampleSize;
    // May be 0 when the host only delivers parameter changes: pluginProcess then still runs both
    // parameter intakes but touches no audio.
    int32_t numSamples;
    int32_t numInputs;
    int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    // Untyped because the layout needs just the pointer's width.
    void* inputEvents;
    void* outputEvents;
    void* processContext;
};
static_assert(offsetof(ProcessData, processMode) == 0, "ProcessData::processMode");
static_assert(offsetof(ProcessData, symbolicSampleSize) == 4, "ProcessData::symbolicSampleSize");
static_assert(offsetof(ProcessData, numSamples) == 8, "ProcessData::numSamples");
static_assert(offsetof(ProcessData, numInputs) == 12, "ProcessData::numInputs");
static_assert(offsetof(ProcessData, numOutputs) == 16, "ProcessData::numOutputs");
// From here on the offsets assume 8-byte pointers, so a 32-bit build stops at these checks.
static_assert(offsetof(ProcessData, inputs) == 24, "ProcessData::inputs");
static_assert(offsetof(ProcessData, outputs) == 32, "ProcessData::outputs");
static_assert(offsetof(ProcessData, inputParameterChanges) == 40, "ProcessData::inputParameterChanges");
static_assert(offsetof(ProcessData, outputParameterChanges) == 48, "ProcessData::outputParameterChanges");
static_assert(offsetof(ProcessData, inputEvents) == 56, "ProcessData::inputEvents");
static_assert(offsetof(ProcessData, outputEvents) == 64, "ProcessData::outputEvents");
static_assert(offsetof(ProcessData, processContext) == 72, "ProcessData::processContext");
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8, "ProcessData");

// Thread and state tags as in component.h.
struct IAudioProcessor;
// The host calls by position in this table, not by name, so reordering, inserting or removing a
// slot would send its calls to the wrong function.
struct IAudioProcessorVtbl {
    VST3_FUNKNOWN_SLOTS(IAudioProcessor);
    // [main thread, inactive] The arrays are the caller's, read during the call.
    tresult (*setBusArrangements)(IAudioProcessor* self, SpeakerArrangement* inputs, int32_t numIns,
                                  SpeakerArrangement* outputs, int32_t numOuts);
    // [main thread]
    tresult (*getBusArrangement)(IAudioProcessor* self, BusDirection dir, int32_t index, SpeakerArrangement* arr);
    // [main thread]
    tresult (*canProcessSampleSize)(IAudioProcessor* self, int32_t symbolicSampleSize);
    // [main thread]
    uint32_t (*getLatencySamples)(IAudioProcessor* self);
    // [main thread, inactive] setup: read during the call only.
    tresult (*setupProcessing)(IAudioProcessor* self, ProcessSetup* setup);
    // [audio or main thread, active, never during process]
    tresult (*setProcessing)(IAudioProcessor* self, TBool state);
    // [audio thread, active; the processor tries syncLock, never waits]
    // data, its buffers, channel pointers and change lists belong to this
    // call only: nothing of them may be kept past its return.
    tresult (*process)(IAudioProcessor* self, ProcessData* data);
    // [main thread]
    uint32_t (*getTailSamples)(IAudioProcessor* self);
};
// An interface pointer is the address of a field that holds the table pointer. In Plugin that
// field is audioProcessorVtbl, one pointer width in, which is why pluginFromAudioProcessor has to
// step back to reach the block.
struct IAudioProcessor {
    const IAudioProcessorVtbl* lpVtbl;
};
// Slots 0 to 2 are queryInterface, addRef and release, so the interface's own methods start at 3.
VST3_SLOT(IAudioProcessorVtbl, setBusArrangements, 3);
VST3_SLOT(IAudioProcessorVtbl, getBusArrangement, 4);
VST3_SLOT(IAudioProcessorVtbl, canProcessSampleSize, 5);
VST3_SLOT(IAudioProcessorVtbl, getLatencySamples, 6);
VST3_SLOT(IAudioProcessorVtbl, setupProcessing, 7);
VST3_SLOT(IAudioProcessorVtbl, setProcessing, 8);
VST3_SLOT(IAudioProcessorVtbl, process, 9);
VST3_SLOT(IAudioProcessorVtbl, getTailSamples, 10);
// Three shared slots plus eight own ones. The size check catches a slot appended at the end, which
// the offset checks above would let through.
static_assert(sizeof(IAudioProcessorVtbl) == 11 * sizeof(void*), "IAudioProcessor has eleven slots");

struct IProcessContextRequirements;
struct IProcessContextRequirementsVtbl {
    VST3_FUNKNOWN_SLOTS(IProcessContextRequirements);
    // [main thread, inactive]
    uint32_t (*getProcessContextRequirements)(IProcessContextRequirements* self);
};
// Same shape as IAudioProcessor; its table pointer is the third field of Plugin, two pointer
// widths from the start.
struct IProcessContextRequirements {
    const IProcessContextRequirementsVtbl* lpVtbl;
};
VST3_SLOT(IProcessContextRequirementsVtbl, getProcessContextRequirements, 3);
static_assert(sizeof(IProcessContextRequirementsVtbl) == 4 * sizeof(void*),
              "IProcessContextRequirements has four slots");
