#include "io/ordered_blocks.h"

#include "host/scene/helper_threads.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace strewel::io {

namespace {

// Blocks made ahead of the one handed on: room for every helper's block and this thread's, with
// some to spare so that a helper held up for a moment does not stall the others.
constexpr size_t kSlots = 8;
// Helpers besides this thread: one fewer than the processors, at most four.
constexpr size_t kMostHelpers = 4;

struct Slot {
    TextBuffer text;
    bool ready = false;
    std::exception_ptr failure;
};

// The blocks' bookkeeping, shared by the threads under one lock. Block b is made in slot
// b % kSlots, which is free again once block b has been handed on.
class Blocks {
public:
    Blocks(size_t count, const std::function<void(TextBuffer &, size_t)> &format) : count_(count), format_(format) {}

    // The helper's loop: takes blocks until none is left or it is told to stop.
    void help() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || taken_ >= count_ || canTake(); });
            if (stop_ || taken_ >= count_) return;
            size_t block = taken_++;
            Slot &slot = slots_[block % kSlots];
            lock.unlock();
            try {
                slot.text.clear();
                format_(slot.text, block);
            } catch (...) {
                slot.failure = std::current_exception();
            }
            lock.lock();
            slot.ready = true;
            changed_.notify_all();
        }
    }

    // This thread's loop: hands every block on in order, formatting blocks itself meanwhile.
    void handOnAll(const std::function<void(const TextBuffer &, size_t)> &handOn) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (handedOn_ < count_) {
            Slot &next = slots_[handedOn_ % kSlots];
            if (!next.ready && canTake()) {
                size_t block = taken_++;
                Slot &slot = slots_[block % kSlots];
                lock.unlock();
                slot.text.clear();
                format_(slot.text, block);
                lock.lock();
                slot.ready = true;
                continue;
            }
            changed_.wait(lock, [&] { return next.ready; });
            lock.unlock();
            if (next.failure) std::rethrow_exception(next.failure);
            handOn(next.text, handedOn_);
            lock.lock();
            next.ready = false;
            ++handedOn_;
            changed_.notify_all();
        }
    }

    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }

private:
    const size_t count_;
    const std::function<void(TextBuffer &, size_t)> &format_;
    Slot slots_[kSlots];
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t taken_ = 0, handedOn_ = 0;
    bool stop_ = false;

    bool canTake() const { return taken_ < count_ && taken_ < handedOn_ + kSlots; }
};

// Stops and joins the helpers however this thread leaves, before the blocks they use are gone.
class HelperThreads {
public:
    // Without a helper this thread formats every block in its turn.
    explicit HelperThreads(Blocks &blocks) : blocks_(blocks) {
        for (size_t h = 0; h < helperThreadCount(kMostHelpers); ++h) {
            std::thread thread = startHelperThread([&blocks] { blocks.help(); });
            if (!thread.joinable()) break;
            threads_.push_back(std::move(thread));
        }
    }
    ~HelperThreads() {
        if (threads_.empty()) return;
        blocks_.stop();
        for (std::thread &thread : threads_) thread.join();
    }
    HelperThreads(const HelperThreads &) = delete;
    HelperThreads &operator=(const HelperThreads &) = delete;

private:
    Blocks &blocks_;
    std::vector<std::thread> threads_;
};

} // namespace

void formatInOrder(size_t blocks, bool helped, const std::function<void(TextBuffer &, size_t)> &format,
                   const std::function<void(const TextBuffer &, size_t)> &handOn) {
    if (!helped || blocks < 2) {
        TextBuffer text;
        for (size_t b = 0; b < blocks; ++b) {
            text.clear();
            format(text, b);
            handOn(text, b);
        }
        return;
    }
    Blocks shared(blocks, format);
    HelperThreads helpers(shared);
    shared.handOnAll(handOn);
}

} // namespace strewel::io
