// Big-endian reading inside one bounded range of a file held in memory.
//
// Every read checks the range first, so a damaged size field can never make a
// reader look outside the bytes it was given; a short read throws ReadError
// with the absolute offset and the name of the chunk being read.
#pragma once

#include "io/read_error.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace strewel::io {

class ByteCursor {
public:
    ByteCursor(const uint8_t *file, size_t begin, size_t end, std::string where)
        : file_(file), pos_(begin), end_(end), where_(std::move(where)) {}

    size_t pos() const { return pos_; }
    size_t end() const { return end_; }
    size_t remaining() const { return end_ - pos_; }
    bool atEnd() const { return pos_ >= end_; }
    const std::string &where() const { return where_; }
    const uint8_t *here() const { return file_ + pos_; }

    [[noreturn]] void fail(const std::string &what) const { io::fail(where_, pos_, what); }
    [[noreturn]] void failAt(size_t offset, const std::string &what) const { io::fail(where_, offset, what); }

    void need(size_t bytes, const char *what) const {
        if (bytes > remaining())
            fail(std::string("truncated ") + what + " (needs " + std::to_string(bytes) + " bytes, " +
                 std::to_string(remaining()) + " left)");
    }

    uint8_t u1() {
        need(1, "byte");
        return file_[pos_++];
    }
    uint16_t u2() {
        need(2, "U2");
        uint16_t v = uint16_t(file_[pos_] << 8 | file_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    uint32_t u4() {
        need(4, "U4");
        uint32_t v = uint32_t(file_[pos_]) << 24 | uint32_t(file_[pos_ + 1]) << 16 |
                     uint32_t(file_[pos_ + 2]) << 8 | uint32_t(file_[pos_ + 3]);
        pos_ += 4;
        return v;
    }
    int16_t i2() { return int16_t(u2()); }
    float f4() {
        uint32_t bits = u4();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // A variable-length index: two bytes, or four when the first is 0xFF.
    uint32_t vx() {
        need(2, "index");
        if (file_[pos_] != 0xFF) return u2();
        need(4, "index");
        return u4() & 0x00FFFFFFu;
    }
    // A zero-terminated string padded to an even length.
    std::string s0() {
        size_t start = pos_;
        const void *zero = std::memchr(file_ + pos_, 0, remaining());
        if (!zero) fail("string without a terminating zero");
        size_t length = size_t(static_cast<const uint8_t *>(zero) - (file_ + pos_));
        std::string text(reinterpret_cast<const char *>(file_ + pos_), length);
        size_t stored = (length + 2) & ~size_t(1);
        if (stored > remaining()) failAt(start, "string padding runs past the end");
        pos_ += stored;
        return text;
    }
    void skip(size_t bytes) {
        need(bytes, "data");
        pos_ += bytes;
    }

private:
    const uint8_t *file_;
    size_t pos_;
    size_t end_;
    std::string where_;
};

// Four-letter identifiers packed big-endian, first letter in the top byte.
constexpr uint32_t id4(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// Appends a byte quoted from a file to a message: printable ASCII as it is, any other as \xNN.
inline void appendShownByte(std::string &text, unsigned char c) {
    if (c >= 0x20 && c < 0x7F) {
        text += char(c);
        return;
    }
    const char *hex = "0123456789ABCDEF";
    text += "\\x";
    text += hex[c >> 4];
    text += hex[c & 15];
}

// The identifier as text for messages; bytes outside printable ASCII are shown as \xNN.
inline std::string idText(uint32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) appendShownByte(text, (unsigned char)(id >> shift));
    return text;
}

} // namespace strewel::io
