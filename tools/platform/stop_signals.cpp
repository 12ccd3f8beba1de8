// The registry of paths that a second stop signal removes, the same on
// every system: fixed slots, each claimed and given back with an atomic
// state, so that a signal handler can walk them without a lock.
#include "platform/stop_signals.h"

#include <cstring>

namespace {

enum SlotState : int { Free, Filling, Armed, Removing };

struct Slot {
    std::atomic<int> state{Free};
    bool folder = false;
    unsigned long order = 0;
    char path[4096];
};

constexpr int slotCount = 1100;  // more than -j's limit of files at once
Slot slots[slotCount];
std::atomic<unsigned long> nextOrder{1};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");

}  // namespace

int armRemoval(const std::string& path, bool folder) {
    if (path.size() >= sizeof slots[0].path) return -1;
    for (int i = 0; i < slotCount; ++i) {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].folder = folder;
        slots[i].order = nextOrder.fetch_add(1);
        slots[i].state.store(Armed, std::memory_order_release);
        return i;
    }
    return -1;
}

void disarmRemoval(int slot) {
    if (slot < 0 || slot >= slotCount) return;
    int expected = Armed;
    // A slot the handler is removing stays taken: the tool is ending.
    slots[slot].state.compare_exchange_strong(expected, Free);
}

namespace stop_signals_detail {

void removeEveryArmed() {
    // Files first, then folders from the last made (the deepest) back.
    for (Slot& s : slots) {
        int expected = Armed;
        if (!s.folder && s.state.compare_exchange_strong(expected, Removing)) removeNow(s.path, false);
    }
    for (;;) {
        Slot* last = nullptr;
        for (Slot& s : slots) {
            if (s.folder && s.state.load(std::memory_order_acquire) == Armed && (last == nullptr || s.order > last->order)) {
                last = &s;
            }
        }
        if (last == nullptr) return;
        int expected = Armed;
        if (last->state.compare_exchange_strong(expected, Removing)) removeNow(last->path, true);
    }
}

}  // namespace stop_signals_detail
