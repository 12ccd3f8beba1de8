// The registry of paths that a second stop signal removes, the same on
// every system: fixed slots, each claimed and given back with an atomic
// state, so that a signal handler can walk them without a lock; and the
// outputs committed so far, a list the handler reads to say what it keeps.
#include "platform/stop_signals.h"

#include <cstring>
#include <string>

namespace {

// Committing: a commit has the slot, from its last look at the stop flag
// to the end of its bookkeeping; the clean-up waits for it.
enum SlotState : int { Free, Filling, Armed, Committing, Removing };

struct Slot {
    std::atomic<int> state{Free};
    bool folder = false;
    unsigned long order = 0;
    char path[4096];
};

constexpr int slotCount = 1100;  // more than -j's limit of files at once
Slot slots[slotCount];
std::atomic<unsigned long> nextOrder{1};

// An output committed, pushed by its commit and read by the handler; kept
// until the tool ends (a few bytes an output).
struct Kept {
    Kept* next;
    std::string name;
};
std::atomic<Kept*> kept{nullptr};
// The outputs not yet committed, -1 when the command did not say.
std::atomic<int> pending{-1};
std::atomic<bool> settled{false};
const char* toolName = nullptr;

// Appends text to line (of size room) as far as it fits.
void append(char* line, size_t room, const char* text) {
    size_t at = std::strlen(line);
    while (*text != '\0' && at + 1 < room) line[at++] = *text++;
    line[at] = '\0';
}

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

void expectOutputs(const char* tool, int count) {
    toolName = tool;
    pending.store(count);
}

void outputsSettled() {
    settled.store(true);
}

bool beginCommit(int slot) {
    if (slot < 0 || slot >= slotCount) return true;
    int expected = Armed;
    return slots[slot].state.compare_exchange_strong(expected, Committing);
}

void endCommit(int slot, bool committed, const std::string& output) {
    if (committed) {
        Kept* k = new Kept{kept.load(), output};
        while (!kept.compare_exchange_weak(k->next, k)) {
        }
        int left = pending.load();
        while (left > 0 && !pending.compare_exchange_weak(left, left - 1)) {
        }
    }
    // Last: a clean-up waiting for the slot finds the output counted.
    if (slot >= 0 && slot < slotCount) slots[slot].state.store(committed ? Free : Armed);
}

namespace stop_signals_detail {

bool secondStop(const char* signal) {
    // The commits under way end first: each output is then old or counted.
    for (Slot& s : slots) {
        while (s.state.load() == Committing) pauseBriefly();
    }
    if (settled.load() || pending.load() == 0) return false;
    removeEveryArmed();
    if (toolName != nullptr) {
        for (const Kept* k = kept.load(); k != nullptr; k = k->next) {
            static char line[sizeof slots[0].path + 256];
            line[0] = '\0';
            for (const char* part : {toolName, ": ", signal, " came after ", k->name.c_str(),
                                     " was complete, too late to matter; it is kept\n"}) {
                append(line, sizeof line, part);
            }
            writeError(line);
        }
    }
    return true;
}

void removeEveryArmed() {
    // Files first, then folders from the last made (the deepest) back. A
    // commit under way is waited for: its file is renamed or back to Armed.
    for (Slot& s : slots) {
        if (s.folder) continue;
        for (;;) {
            int expected = Armed;
            if (s.state.compare_exchange_strong(expected, Removing)) {
                removeNow(s.path, false);
                break;
            }
            if (expected != Committing) break;
            pauseBriefly();
        }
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
