// The host context given to initialize: answers FUnknown and nothing else,
// and counts the references taken on it (reaching zero frees nothing: it
// lives in the host's own records).
#pragma once

#include <cstdint>

#include "vst3/base.h"

namespace host {

struct HostContext {
    FUnknown iface;  // must stay first: the interface pointer is the object's address
    uint32_t refCount = 0;
    int queries = 0;

    HostContext();
    HostContext(const HostContext&) = delete;
    HostContext& operator=(const HostContext&) = delete;

    FUnknown* unknown() { return &iface; }
};

}  // namespace host
