// Big-endian writing into a buffer, with sizes patched in afterwards.
//
// In memory the buffer holds the whole result. Given a file, it is a window: once it holds
// kWindow bytes they go to the file and the window starts again, so a file of hundreds of
// megabytes passes through a few megabytes of memory. A size patched into bytes that have
// already left goes to the file at its offset.
#pragma once

#include "io/atomic_file.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace strewel::io {

class ByteSink {
public:
    static constexpr size_t kWindow = size_t(4) << 20;

    ByteSink() = default;
    explicit ByteSink(AtomicFile &file) : file_(&file), limit_(kWindow) { bytes.reserve(kWindow + 4096); }

    // The bytes not yet sent to the file (all of them in memory).
    std::vector<uint8_t> bytes;

    // Bytes written so far, sent or not.
    size_t size() const { return sent_ + bytes.size(); }
    void reserve(size_t n) {
        if (!file_) bytes.reserve(n);
    }
    // Sends what the window holds to the file (nothing in memory).
    void flush() {
        if (!file_ || bytes.empty()) return;
        file_->write(bytes.data(), bytes.size());
        sent_ += bytes.size();
        bytes.clear();
    }

    void u1(uint8_t v) {
        bytes.push_back(v);
        spill();
    }
    void u2(uint16_t v) {
        uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
        bytes.insert(bytes.end(), b, b + 2);
        spill();
    }
    void u4(uint32_t v) {
        uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        bytes.insert(bytes.end(), b, b + 4);
        spill();
    }
    void f4(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u4(bits);
    }
    // Short form below 0xFF00, long form with 0xFF in the top byte from there up.
    void vx(uint32_t v) {
        if (v < 0xFF00u)
            u2(uint16_t(v));
        else
            u4(v | 0xFF000000u);
    }
    void s0(const std::string &text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        if (size() % 2) bytes.push_back(0);
        spill();
    }
    void raw(const void *data, size_t n) {
        const uint8_t *p = static_cast<const uint8_t *>(data);
        bytes.insert(bytes.end(), p, p + n);
        spill();
    }
    // `at` counts from the start of everything written.
    void patchU4(size_t at, uint32_t v) {
        uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        if (at + 4 <= sent_) return file_->writeAt(at, b, 4);
        for (size_t k = 0; k < 4; ++k) {
            if (at + k >= sent_)
                bytes[at + k - sent_] = b[k];
            else
                file_->writeAt(at + k, &b[k], 1);
        }
    }

private:
    AtomicFile *file_ = nullptr;
    size_t limit_ = SIZE_MAX; // the window's size with a file; never reached in memory
    size_t sent_ = 0;

    void spill() {
        if (bytes.size() >= limit_) flush();
    }
};

} // namespace strewel::io
