// The edit controller: describes the two parameters to the host, keeps the
// host-side copy of their plain values and converts between normalized, plain
// and text forms. It has no editor, no state of its own and no MIDI mapping.
#pragma once

#include <cstdint>

#include "vst3/edit_controller.h"

// One heap block; the address of the block is the IEditController pointer
// (also the FUnknown and IPluginBase pointer), the address of midiMappingVtbl
// the IMidiMapping pointer.
//
// Threads: the host calls every method but the counting ones from its main
// (user-interface) thread, one at a time, so the fields after refCount are
// plain and the controller takes no lock. It shares nothing with the
// processor: the processor's state reaches it only as bytes, through the
// host (setComponentState).
struct Controller {
    const IEditControllerVtbl* editControllerVtbl;
    const IMidiMappingVtbl* midiMappingVtbl;
    uint32_t refCount;                     // [any thread] changed atomically, one for both interfaces
    FUnknown* hostContext;                 // [main thread] not referenced; non-null while initialized
    double paramValues[2];                 // [main thread] plain values by parameterInData row
    IComponentHandler* componentHandler;   // [main thread] one reference held while non-null
};
static_assert(offsetof(Controller, editControllerVtbl) == 0, "IEditController pointer is the block");
static_assert(offsetof(Controller, midiMappingVtbl) == sizeof(void*), "IMidiMapping pointer is one pointer in");
static_assert(offsetof(Controller, refCount) == 2 * sizeof(void*), "refCount follows the table pointers");

extern const IEditControllerVtbl controllerVtblIEditController;
extern const IMidiMappingVtbl controllerVtblIMidiMapping;

// [any thread] Creates a controller and writes the interface pointer that iid asks for
// (FUnknown, IPluginBase or IEditController; all three give the block's
// address). kNoInterface for any other interface (nothing allocated, output
// untouched), kOutOfMemory when the block cannot be had.
tresult controllerCreateInstance(const char* iid, void** obj);
