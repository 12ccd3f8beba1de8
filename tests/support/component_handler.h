// A host component handler (IComponentHandler) that counts what is done to it.
#pragma once

#include <cstdint>

#include "vst3/edit_controller.h"

namespace testsupport {

// addRef and release are counted apart; every other call (queryInterface,
// which finds no interface, and the four edit and restart calls, which
// answer kResultOk) counts in otherCalls.
struct CountingHandler {
    IComponentHandler iface{&vtbl};  // must stay first: the interface pointer is the object's address
    int addRefs = 0;
    int releases = 0;
    int otherCalls = 0;

    CountingHandler() = default;
    CountingHandler(const CountingHandler&) = delete;
    CountingHandler& operator=(const CountingHandler&) = delete;

    IComponentHandler* handler() { return &iface; }
    // The references taken and not yet given back.
    int held() const { return addRefs - releases; }

    static CountingHandler* self(IComponentHandler* h) { return reinterpret_cast<CountingHandler*>(h); }

    static tresult queryInterface(IComponentHandler* h, const char*, void** obj) {
        ++self(h)->otherCalls;
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32_t addRef(IComponentHandler* h) { return static_cast<uint32_t>(++self(h)->addRefs); }
    static uint32_t release(IComponentHandler* h) { return static_cast<uint32_t>(++self(h)->releases); }
    static tresult beginEdit(IComponentHandler* h, ParamID) { return ++self(h)->otherCalls, kResultOk; }
    static tresult performEdit(IComponentHandler* h, ParamID, ParamValue) { return ++self(h)->otherCalls, kResultOk; }
    static tresult endEdit(IComponentHandler* h, ParamID) { return ++self(h)->otherCalls, kResultOk; }
    static tresult restartComponent(IComponentHandler* h, int32_t) { return ++self(h)->otherCalls, kResultOk; }

    static constexpr IComponentHandlerVtbl vtbl = {queryInterface, addRef,  release,         beginEdit,
                                                   performEdit,    endEdit, restartComponent};
};

}  // namespace testsupport
