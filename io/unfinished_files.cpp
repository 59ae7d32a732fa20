// Fixed arrays of fixed-size names, claimed and released with atomics: a signal handler may
// read them at any moment, so nothing here allocates or locks on the handler's side. A slot's
// name is written before the slot is marked live, and a live slot's name never changes.
#include "io/unfinished_files.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace strewel::io {

namespace {

constexpr int kSlots = 32;
constexpr size_t kNameRoom = PATH_MAX;

enum SlotState : int { Free, Claimed, Live };

struct NameSlot {
    std::atomic<int> state{Free};
    char name[kNameRoom];
};

NameSlot temporaries[kSlots];
NameSlot published[kSlots];
std::atomic<int> holding{0};
std::atomic<int> heldSignal{0};

int claim(NameSlot *slots, const std::string &path) {
    if (path.size() >= kNameRoom) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Claimed)) continue;
        std::memcpy(slots[i].name, path.c_str(), path.size() + 1);
        slots[i].state.store(Live);
        return i;
    }
    return -1;
}

} // namespace

int noteTemporary(const std::string &path) { return claim(temporaries, path); }

void forgetTemporary(int slot) {
    if (slot >= 0 && slot < kSlots) temporaries[slot].state.store(Free);
}

void notePublished(const std::string &path) { claim(published, path); }

HoldInterrupts::HoldInterrupts() { holding.fetch_add(1); }

HoldInterrupts::~HoldInterrupts() {
    if (holding.fetch_sub(1) != 1) return;
    int signal = heldSignal.exchange(0);
    if (signal != 0) ::raise(signal);
}

bool holdInterrupt(int signal) {
    if (holding.load() == 0) return false;
    heldSignal.store(signal);
    // The publisher may have finished between the two steps: then nobody would raise it again.
    if (holding.load() == 0 && heldSignal.exchange(0) != 0) return false;
    return true;
}

void removeTemporariesNow() {
    for (NameSlot &slot : temporaries)
        if (slot.state.load() == Live) ::unlink(slot.name);
}

const char *publishedPath(size_t index) {
    size_t seen = 0;
    for (NameSlot &slot : published)
        if (slot.state.load() == Live && seen++ == index) return slot.name;
    return nullptr;
}

} // namespace strewel::io
