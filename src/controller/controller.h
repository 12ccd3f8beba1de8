// The edit controller: describes the two parameters to the host, keeps the
// host-side copy of their plain values and converts between normalized, plain
// and text forms. It has no editor, no state of its own and no MIDI mapping.
#pragma once

#include <cstdint>

#include "vst3/edit_controller.h"

// One heap block; the address of the block is the IEditController pointer
// (also the FUnknown and IPluginBase pointer), the address of midiMappingVtbl
// the IMidiMapping pointer.
struct Controller {
    const IEditControllerVtbl* editControllerVtbl;
    const IMidiMappingVtbl* midiMappingVtbl;
    uint32_t refCount;                     // changed atomically, one for both interfaces
    FUnknown* hostContext;                 // not referenced; non-null while initialized
    double paramValues[2];                 // plain values by parameterInData row
    IComponentHandler* componentHandler;   // one reference held while non-null
};
static_assert(offsetof(Controller, editControllerVtbl) == 0, "IEditController pointer is the block");
static_assert(offsetof(Controller, midiMappingVtbl) == sizeof(void*), "IMidiMapping pointer is one pointer in");
static_assert(offsetof(Controller, refCount) == 2 * sizeof(void*), "refCount follows the table pointers");

extern const IEditControllerVtbl controllerVtblIEditController;
extern const IMidiMappingVtbl controllerVtblIMidiMapping;

// Creates a controller and writes the interface pointer that iid asks for
// (FUnknown, IPluginBase or IEditController; all three give the block's
// address). kNoInterface for any other interface (nothing allocated, output
// untouched), kOutOfMemory when the block cannot be had.
tresult controllerCreateInstance(const char* iid, void** obj);
