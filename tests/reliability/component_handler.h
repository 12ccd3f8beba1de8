// A host component handler that counts the references the module takes on it.
#pragma once

#include <cstdint>

#include "vst3/edit_controller.h"
#include "vst3/iids.h"

// Acts as a host's component handler and keeps two tallies: references held on it and edit or
// restart calls made to it. Calls arrive through the function table, and each function finds its
// object again from the interface pointer. A test reads the tallies afterwards.
struct CountingHandler {
    IComponentHandler iface;
    int64_t refs = 0;
    int64_t calls = 0;  // beginEdit, performEdit, endEdit, restartComponent

    CountingHandler() : iface{&vtbl} {}
    IComponentHandler* handler() { return &iface; }

private:
    // The cast holds only while iface is the first member, so that both share one address.
    static CountingHandler* self(IComponentHandler* h) { return reinterpret_cast<CountingHandler*>(h); }
    static tresult queryInterface(IComponentHandler* h, const char* iid, void** obj) {
        if (tuidEqual(iid, Steinberg_FUnknown_iid) || tuidEqual(iid, Steinberg_Vst_IComponentHandler_iid)) {
            // The pointer handed out counts as a reference, which the caller must release.
            ++self(h)->refs;
            *obj = h;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32_t addRef(IComponentHandler* h) { return static_cast<uint32_t>(++self(h)->refs); }
    // Reaching zero frees nothing. One release too many leaves refs at -1.
    static uint32_t release(IComponentHandler* h) { return static_cast<uint32_t>(--self(h)->refs); }
    static tresult beginEdit(IComponentHandler* h, ParamID) { return ++self(h)->calls, kResultOk; }
    static tresult performEdit(IComponentHandler* h, ParamID, ParamValue) { return ++self(h)->calls, kResultOk; }
    static tresult endEdit(IComponentHandler* h, ParamID) { return ++self(h)->calls, kResultOk; }
    static tresult restartComponent(IComponentHandler* h, int32_t) { return ++self(h)->calls, kResultOk; }

    static constexpr IComponentHandlerVtbl vtbl = {queryInterface, addRef,  release,         beginEdit,
                                                   performEdit,    endEdit, restartComponent};
};
