// The SSE control and status register (MXCSR) of x86-64, under the host's
// control: a host decides the flush-to-zero (bit 15) and denormals-are-zero
// (bit 6) modes its process calls start in and sees what the plug-in leaves.
// Other processors have no such register here; reads give 0, writes do
// nothing.
#pragma once

#include <cstdint>

namespace host {

constexpr uint32_t mxcsrFlushToZero = 0x8000;
constexpr uint32_t mxcsrDenormalsAreZero = 0x0040;
constexpr uint32_t mxcsrFlushModes = mxcsrFlushToZero | mxcsrDenormalsAreZero;
// Every bit but the six exception flags.
constexpr uint32_t mxcsrControlBits = 0xFFC0;

uint32_t mxcsrGet();
void mxcsrSet(uint32_t value);

// The register with the flush modes set as asked and every other bit as it is.
uint32_t mxcsrWithFlushModes(uint32_t value, bool flushToZero, bool denormalsAreZero);

// The register with both flush modes set and every other bit as the thread
// has it now: the mode in which a process call runs its filter.
uint32_t mxcsrFlushing();

// Sets the register for one scope and puts the whole register back at its end.
class MxcsrScope {
public:
    explicit MxcsrScope(uint32_t value);
    ~MxcsrScope();
    MxcsrScope(const MxcsrScope&) = delete;
    MxcsrScope& operator=(const MxcsrScope&) = delete;

    // The register as it was before the scope.
    uint32_t saved() const { return saved_; }

private:
    uint32_t saved_;
};

}  // namespace host
