// The processor and the controller of one plug-in, connected the way hosts
// connect them: the processor is the first "Audio Module Class" of the
// factory, the controller the class it names, and the host carries the
// processor's component state to the controller. Everything is given back in
// reverse order by close() or the destructor, on every path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vst3host/instances.h"
#include "vst3host/memory_stream.h"

namespace host {

class PluginPair {
public:
    PluginPair() = default;
    ~PluginPair() { close(); }
    PluginPair(const PluginPair&) = delete;
    PluginPair& operator=(const PluginPair&) = delete;

    // Creates and initializes the processor, then its controller (with the
    // handler, if given), and hands the processor's state to the controller.
    // On failure *error names the failing call.
    bool open(IPluginFactory3* f, FUnknown* context, IComponentHandler* handler, std::string* error);

    // The start sequence with setup (see processor_start.h); stop undoes it.
    bool start(const ProcessSetup& setup, std::string* error);
    bool stop(std::string* error);

    // getState of the processor into a stream, handed to the controller's
    // setComponentState; *bytes (if given) gets the state.
    bool carryState(std::vector<uint8_t>* bytes, std::string* error);

    // Stops if started, then releases controller and processor.
    void close();

    IComponent* component() const { return processor_.component; }
    IAudioProcessor* audio() const { return processor_.audio; }
    IEditController* controller() const { return controller_.controller; }
    bool started() const { return started_; }

private:
    Processor processor_;
    Controller controller_;
    bool started_ = false;
};

}  // namespace host
