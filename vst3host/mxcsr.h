// The processor's flush mode under the host's control: a host decides the
// flush-to-zero (x86-64: MXCSR bit 15) and denormals-are-zero (bit 6) modes
// its process calls start in and sees what the plug-in leaves. On AArch64 the
// register is the FPCR and both modes are its one bit FZ (bit 24); the bits
// and the reading and writing of the register are those of the module's own
// processor/mxcsr.h, the one file that names them. Other processors have no
// such register here; reads give 0, writes do nothing.
#pragma once

#include <cstdint>

#include "processor/mxcsr.h"

namespace host {

constexpr uint32_t mxcsrFlushToZero = ::mxcsrFlushToZero;
constexpr uint32_t mxcsrDenormalsAreZero = ::mxcsrDenormalsAreZero;
constexpr uint32_t mxcsrFlushModes = mxcsrFlushToZero | mxcsrDenormalsAreZero;
// Every bit but the exception flags: on x86-64 all but the six flags of the
// MXCSR; the FPCR holds no flags (they are in the FPSR), so all of it.
#if defined(PHASECURL_MXCSR_IS_FPCR)
constexpr uint32_t mxcsrControlBits = 0xFFFFFFFF;
#else
constexpr uint32_t mxcsrControlBits = 0xFFC0;
#endif

uint32_t mxcsrGet();
void mxcsrSet(uint32_t value);

// The register with the flush modes set as asked and every other bit as it
// is. (On AArch64 either mode asked sets FZ.)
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
