// One instance of the plug-in as a host runs it for one channel: the
// processor and its controller created from a loaded module's factory,
// started with a component state, activated for a sample rate, then driven
// block by block with the parameter changes of each block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "automation.h"
#include "bundle_module.h"
#include "host_objects.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"

struct InstanceParameter {
    ParamID id = 0;
    std::string title;
    std::string units;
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
    // The controller's mapping of one parameter (index into parameters()).
    double toNormalized(int parameter, double plain);
    double toPlain(int parameter, double normalized);

    // The processor's state with the given plain values put in (NaN keeps a
    // parameter's own value), handed to the processor and the controller as
    // a host restoring a project does.
    bool startWith(const std::vector<double>& plain);
    // Buses, set-up for the rate and block size, activation.
    bool activate(double sampleRate, int32_t maxBlock);
    // One block, in place; the changes hold the block's queue points.
    bool process(float* samples, int32_t n, HostParameterChanges& changes);
    // Deactivation; close() gives everything back on any path.
    bool finish();
    void close();

    const std::string& error() const { return error_; }

private:
    bool check(tresult r, const std::string& what);
    bool fail(const std::string& why);

    HostContext context_;
    HostComponentHandler handler_;
    IComponent* component_ = nullptr;
    IAudioProcessor* audio_ = nullptr;
    IEditController* controller_ = nullptr;
    bool componentInitialized_ = false;
    bool controllerInitialized_ = false;
    bool handlerSet_ = false;
    bool active_ = false;
    bool processing_ = false;
    std::vector<InstanceParameter> parameters_;
    std::string error_;
};

// A loaded bundle, held for as long as its instances live.
class LoadedBundle {
public:
    LoadedBundle() = default;
    LoadedBundle(const LoadedBundle&) = delete;
    LoadedBundle& operator=(const LoadedBundle&) = delete;
    ~LoadedBundle() {
        if (open_) bundleClose(module_);
    }
    bool open(const std::string& dir, std::string* error) {
        open_ = bundleOpen(dir, module_, *error);
        return open_;
    }
    IPluginFactory3* factory() const { return module_.factory; }
    const std::string& modulePath() const { return module_.modulePath; }

private:
    BundleModule module_;
    bool open_ = false;
};

// The parameters of an instance as its controller describes them, with its
// mapping (which calls on the instance, so it must outlive the result).
std::vector<AutomatedParameter> describeParameters(PluginInstance& instance);
