/*
 * Drives one processor and controller pair through the plug-in's interfaces, leaving the reason
 * for a failure in error_. create comes first: it opens the pair and fills parameters_, whose
 * indices the mapping and value calls take without a range check. A state may then be put in,
 * after which activate, process for each block and finish make up a run. describeParameters wraps
 * the controller's mapping in callbacks that call back into the instance.
 */
#include "shared/plugin_instance.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vst3host/instances.h"
#include "vst3host/memory_stream.h"
#include "vst3host/mono_block.h"
#include "vst3host/state_bytes.h"

namespace {

// Going through text rounds to 12 significant digits, not decimal places, so small values keep
// their precision: 0.30000000000000004 becomes 0.3.
double roundedTo12Digits(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", v);
    return std::strtod(text, nullptr);
}

}  // namespace

// Meant for one call per instance, as parameters_ is appended to and close leaves it filled. After
// a failure, close or the destructor gives back what was opened.
bool PluginInstance::create(IPluginFactory3* f) {
    if (!pair_.open(f, context_.unknown(), handler_.handler(), &error_)) return false;
    std::vector<host::ParameterRecord> records;
    if (!host::readParameters(pair_.controller(), &records, &error_)) return false;
    IEditController* e = pair_.controller();
    for (const host::ParameterRecord& r : records) {
        InstanceParameter p;
        p.record = r;
        p.min = e->lpVtbl->normalizedParamToPlain(e, r.id, 0.0);
        p.max = e->lpVtbl->normalizedParamToPlain(e, r.id, 1.0);
        parameters_.push_back(p);
    }
    return true;
}

double PluginInstance::toNormalized(int parameter, double plain) {
    // Starting from NaN means that a conversion which writes nothing gives the caller NaN and not
    // a plausible value.
    ParamValue n = NAN;
    host::normalizedOfPlain(pair_.controller(), parameters_[parameter].record, plain, &n, nullptr);
    return n;
}

double PluginInstance::toPlain(int parameter, double normalized) {
    IEditController* e = pair_.controller();
    return e->lpVtbl->normalizedParamToPlain(e, parameters_[parameter].record.id, normalized);
}

// The processor's current state is read first, so that a value given as NaN can be filled from it:
// startWith(NAN, 0.7) keeps the Cutoff and replaces only Q. The state holds floats, so given
// values are rounded to float precision.
bool PluginInstance::startWith(double cutoff, double q) {
    std::vector<uint8_t> own;
    if (!pair_.carryState(&own, &error_)) return false;
    float c = 0.0f, v = 0.0f;
    // A state that does not have the expected form is refused before anything is set, since its
    // values could not be replaced without knowing its layout.
    if (!host::stateValues(own, &c, &v)) {
        error_ = "the processor's state is " + std::to_string(own.size()) + " bytes, not the " +
                 std::to_string(host::stateSize) + " of Cutoff and Q; it cannot be started with given values";
        return false;
    }
    host::MemoryStream state(host::stateBytes(std::isnan(cutoff) ? c : static_cast<float>(cutoff),
                                              std::isnan(q) ? v : static_cast<float>(q)));
    IComponent* component = pair_.component();
    IEditController* e = pair_.controller();
    if (!host::checkCall(component->lpVtbl->setState(component, state.stream()), "setState of the processor",
                         &error_)) {
        return false;
    }
    // The processor's read has moved the stream's position, so without this the controller would
    // start reading where the processor stopped.
    state.rewind();
    return host::checkCall(e->lpVtbl->setComponentState(e, state.stream()), "setComponentState of the controller",
                           &error_);
}

bool PluginInstance::startFromState(const std::vector<uint8_t>& component, const std::vector<uint8_t>& controller) {
    host::MemoryStream state(component);
    IComponent* c = pair_.component();
    IEditController* e = pair_.controller();
    if (!host::checkCall(c->lpVtbl->setState(c, state.stream()), "setState of the processor", &error_)) return false;
    state.rewind();
    if (!host::checkCall(e->lpVtbl->setComponentState(e, state.stream()), "setComponentState of the controller",
                         &error_)) {
        return false;
    }
    // Empty is what saveState stores for a controller without a state of its own, so a saved pair
    // can be passed back here unchanged.
    if (controller.empty()) return true;
    host::MemoryStream own(controller);
    return host::checkCall(e->lpVtbl->setState(e, own.stream()), "setState of the controller", &error_);
}

bool PluginInstance::saveState(std::vector<uint8_t>* component, std::vector<uint8_t>* controller) {
    host::MemoryStream state, own;
    IComponent* c = pair_.component();
    IEditController* e = pair_.controller();
    if (!host::checkCall(c->lpVtbl->getState(c, state.stream()), "getState of the processor", &error_)) return false;
    // kNotImplemented is tested before checkCall so that it does not count as an error. The
    // caller's vectors are assigned only after both calls have passed, and keep their old contents
    // on failure.
    const tresult r = e->lpVtbl->getState(e, own.stream());
    if (r != kNotImplemented && !host::checkCall(r, "getState of the controller", &error_)) return false;
    *component = state.bytes;
    *controller = r == kNotImplemented ? std::vector<uint8_t>() : own.bytes;
    return true;
}

double PluginInstance::plainValue(int parameter) {
    IEditController* e = pair_.controller();
    const ParamID id = parameters_[parameter].record.id;
    // The controller holds the normalized value, which its own mapping then turns into the plain
    // one.
    return e->lpVtbl->normalizedParamToPlain(e, id, e->lpVtbl->getParamNormalized(e, id));
}

bool PluginInstance::activate(double sampleRate, int32_t maxBlock) {
    // maxBlock is the largest n that process may be given afterwards. The offline mode set here
    // matches the one passed with each block.
    return pair_.start(ProcessSetup{kOffline, kSample32, maxBlock, sampleRate}, &error_);
}

bool PluginInstance::process(float* samples, int32_t n, host::ParamChanges& changes) {
    // The same pointer serves as input and output, so the block's samples are replaced by the
    // filtered ones.
    return host::checkCall(host::processMono(pair_.audio(), samples, samples, n, changes.changes(), kOffline),
                           "process", &error_);
}

bool PluginInstance::finish() {
    return pair_.stop(&error_);
}

void PluginInstance::close() {
    pair_.close();
}

std::vector<AutomatedParameter> describeParameters(PluginInstance& probe) {
    std::vector<AutomatedParameter> out;
    for (size_t i = 0; i < probe.parameters().size(); ++i) {
        const InstanceParameter& p = probe.parameters()[i];
        AutomatedParameter a;
        a.title = p.record.title;
        a.units = p.record.units;
        // The ends as the controller maps normalized 0 and 1, to 12 digits:
        // its logarithmic mapping gives 19999.999999999996 for 20000.
        a.min = roundedTo12Digits(std::fmin(p.min, p.max));
        // A mapping that falls as the normalized value rises has its larger end in p.min. Ends of
        // 10 and 2 come out as min 2 and max 10, while the callbacks below keep the controller's
        // direction.
        a.max = roundedTo12Digits(std::fmax(p.min, p.max));
        const int index = static_cast<int>(i);
        // index is captured by value because it ends with this turn of the loop, while the
        // callback lives on in the result.
        a.toNormalized = [&probe, index](double plain) { return probe.toNormalized(index, plain); };
        a.toPlain = [&probe, index](double n) { return probe.toPlain(index, n); };
        out.push_back(a);
    }
    return out;
}
