// Big-endian writing into a growing buffer, with sizes patched in afterwards.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace strewel::io {

class ByteSink {
public:
    std::vector<uint8_t> bytes;

    size_t size() const { return bytes.size(); }
    void reserve(size_t n) { bytes.reserve(n); }

    void u1(uint8_t v) { bytes.push_back(v); }
    void u2(uint16_t v) {
        uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
        bytes.insert(bytes.end(), b, b + 2);
    }
    void u4(uint32_t v) {
        uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        bytes.insert(bytes.end(), b, b + 4);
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
        if (bytes.size() % 2) bytes.push_back(0);
    }
    void raw(const void *data, size_t n) {
        const uint8_t *p = static_cast<const uint8_t *>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    void patchU4(size_t at, uint32_t v) {
        bytes[at] = uint8_t(v >> 24);
        bytes[at + 1] = uint8_t(v >> 16);
        bytes[at + 2] = uint8_t(v >> 8);
        bytes[at + 3] = uint8_t(v);
    }
};

} // namespace strewel::io
