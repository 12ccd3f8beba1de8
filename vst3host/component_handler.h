// A host component handler (IComponentHandler) that counts what is done to
// it. It answers queries for FUnknown and IComponentHandler (taking a
// reference), and the edit and restart calls with kResultOk.
#pragma once

#include "vst3/edit_controller.h"

namespace host {

struct CountingHandler {
    IComponentHandler iface;  // must stay first: the interface pointer is the object's address
    int addRefs = 0;          // addRef calls, and references taken by queries
    int releases = 0;
    int otherCalls = 0;  // queryInterface, beginEdit, performEdit, endEdit and restartComponent

    CountingHandler();
    CountingHandler(const CountingHandler&) = delete;
    CountingHandler& operator=(const CountingHandler&) = delete;

    IComponentHandler* handler() { return &iface; }
    // The references taken and not yet given back.
    int held() const { return addRefs - releases; }
};

}  // namespace host
