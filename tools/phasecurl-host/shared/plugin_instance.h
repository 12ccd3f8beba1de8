// One instance of the plug-in as a host runs it for one channel: the
// processor and its controller created from a loaded module's factory,
// started with a component state, activated for a sample rate, then driven
// block by block with the parameter changes of each block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/automation.h"
#include "vst3host/component_handler.h"
#include "vst3host/host_context.h"
#include "vst3host/param_changes.h"
#include "vst3host/parameters.h"
#include "vst3host/plugin_pair.h"

struct InstanceParameter {
    host::ParameterRecord record;
    double min = 0.0;  // plain values at normalized 0 and 1
    double max = 0.0;
};

class PluginInstance {
public:
    PluginInstance() = default;
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;
    ~PluginInstance() { close(); }

    // Creates and initializes both objects and learns the parameters.
    bool create(IPluginFactory3* factory);
    const std::vector<InstanceParameter>& parameters() const { return parameters_; }
    // The controller's mapping of one parameter (index into parameters()),
    // normalized values kept within 0..1 as a host keeps them.
    double toNormalized(int parameter, double plain);
    double toPlain(int parameter, double normalized);

    // The processor's state with the given plain values of Cutoff and Q put
    // in (NaN keeps the processor's own), handed to the processor and the
    // controller as a host restoring a project does.
    bool startWith(double cutoff, double q);
    // Started from saved states, as a host loading a preset does: the
    // component state to the processor's setState and the controller's
    // setComponentState, then the controller's own state (when not empty)
    // to its setState.
    bool startFromState(const std::vector<uint8_t>& component, const std::vector<uint8_t>& controller);
    // What getState of the processor and of the controller write now; the
    // controller's is empty when it keeps no state of its own (its getState
    // answers kNotImplemented).
    bool saveState(std::vector<uint8_t>* component, std::vector<uint8_t>* controller);
    // The plain value the controller holds for a parameter.
    double plainValue(int parameter);
    // Buses, set-up for the rate and block size, activation.
    bool activate(double sampleRate, int32_t maxBlock);
    // One block, in place; the changes hold the block's queue points.
    bool process(float* samples, int32_t n, host::ParamChanges& changes);
    // Deactivation; close() gives everything back on any path.
    bool finish();
    void close();

    const std::string& error() const { return error_; }
    // The processor and controller, for describing them.
    const host::PluginPair& pair() const { return pair_; }

private:
    host::HostContext context_;
    host::CountingHandler handler_;
    host::PluginPair pair_;
    std::vector<InstanceParameter> parameters_;
    std::string error_;
};

// The parameters of an instance as its controller describes them, with its
// mapping (which calls on the instance, so it must outlive the result).
std::vector<AutomatedParameter> describeParameters(PluginInstance& instance);
