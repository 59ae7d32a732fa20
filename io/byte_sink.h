// Big-endian writing into a buffer, with sizes patched in afterwards.
//
// In memory the buffer holds the whole result. Given a file, it is a window: once it holds
// kWindow bytes they go to the file and the window starts again, so a file of hundreds of
// megabytes passes through a few megabytes of memory. A size patched into bytes that have
// already left goes to the file at its offset.
#pragma once

#include "io/atomic_file.h"
#include "io/write_behind.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace strewel::io {

class ByteSink {
public:
    static constexpr size_t kWindow = size_t(4) << 20;

    ByteSink() = default;
    explicit ByteSink(AtomicFile &file)
        : file_(&file), limit_(kWindow) {
        room(kWindow + 4096);
        spare_.resize(kWindow + 4096);
        behind_ = std::make_unique<WriteBehind>(file);
    }

    // Bytes written so far, sent or not.
    size_t size() const { return sent_ + used_; }
    void reserve(size_t n) {
        if (!file_ && n > buffer_.size()) room(n);
    }
    // Sends what the window holds to the file (nothing in memory); the next window is filled in
    // the other buffer while this one is written.
    void flush() {
        if (!file_ || used_ == 0) return;
        behind_->submit(buffer_.data(), used_);
        sent_ += used_;
        used_ = 0;
        buffer_.swap(spare_);
    }
    // Sends everything and waits until it is in the file.
    void close() {
        flush();
        if (behind_) behind_->drain();
    }
    // The whole result, when there is no file; the sink is empty afterwards.
    std::vector<uint8_t> take() {
        buffer_.resize(used_);
        used_ = 0;
        return std::move(buffer_);
    }

    void u1(uint8_t v) { put(&v, 1); }
    void u2(uint16_t v) {
        uint8_t b[2], *at = b;
        putU2(at, v);
        put(b, 2);
    }
    void u4(uint32_t v) {
        uint8_t b[4], *at = b;
        putU4(at, v);
        put(b, 4);
    }
    void f4(float f) {
        uint8_t b[4], *at = b;
        putF4(at, f);
        put(b, 4);
    }
    void vx(uint32_t v) {
        uint8_t b[4], *at = b;
        putVx(at, v);
        put(b, size_t(at - b));
    }
    void s0(const std::string &text) {
        put(text.data(), text.size());
        u1(0);
        if (size() % 2) u1(0);
    }
    void raw(const void *data, size_t n) { put(data, n); }

    // Many small values with one room check: span(n) gives room for n bytes at the end, the
    // caller writes them with the put functions below, and commit says how many it wrote. A
    // writer's per-polygon and per-point loops go this way: put() checks room and the window
    // for every two or four bytes, which cost more than the bytes themselves.
    uint8_t *span(size_t n) {
        if (buffer_.size() - used_ < n) room(std::max(used_ + n, 2 * buffer_.size()));
        return buffer_.data() + used_;
    }
    void commit(uint8_t *end) {
        used_ = size_t(end - buffer_.data());
        if (used_ >= limit_) flush();
    }
    static void putU2(uint8_t *&at, uint16_t v) {
        at[0] = uint8_t(v >> 8);
        at[1] = uint8_t(v);
        at += 2;
    }
    static void putU4(uint8_t *&at, uint32_t v) {
        at[0] = uint8_t(v >> 24);
        at[1] = uint8_t(v >> 16);
        at[2] = uint8_t(v >> 8);
        at[3] = uint8_t(v);
        at += 4;
    }
    static void putF4(uint8_t *&at, float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        putU4(at, bits);
    }
    // Short form below 0xFF00, long form with 0xFF in the top byte from there up.
    static void putVx(uint8_t *&at, uint32_t v) {
        if (v < 0xFF00u)
            putU2(at, uint16_t(v));
        else
            putU4(at, v | 0xFF000000u);
    }
    // `at` counts from the start of everything written.
    void patchU4(size_t at, uint32_t v) {
        uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        if (at < sent_) behind_->drain(); // the bytes may be in flight
        if (at + 4 <= sent_) return file_->writeAt(at, b, 4);
        for (size_t k = 0; k < 4; ++k) {
            if (at + k >= sent_)
                buffer_[at + k - sent_] = b[k];
            else
                file_->writeAt(at + k, &b[k], 1);
        }
    }

private:
    AtomicFile *file_ = nullptr;
    size_t limit_ = SIZE_MAX; // the window's size with a file; never reached in memory
    size_t sent_ = 0;
    // The buffer is allocated ahead and its first used_ bytes hold what is not yet sent: the
    // bytes go in with a plain copy, not a vector insert that checks its room each time.
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
    // With a file: the window being written meanwhile, declared first since it may hold the
    // bytes in flight until behind_ is gone.
    std::vector<uint8_t> spare_;
    std::unique_ptr<WriteBehind> behind_;

    void room(size_t n) { buffer_.resize(n); }
    void put(const void *data, size_t n) {
        if (n == 0) return; // an empty array may hand over no address at all, which memcpy must not get
        if (buffer_.size() - used_ < n) room(std::max(used_ + n, 2 * buffer_.size()));
        std::memcpy(buffer_.data() + used_, data, n);
        used_ += n;
        if (used_ >= limit_) flush();
    }
};

} // namespace strewel::io
