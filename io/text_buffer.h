// Text made line by line in memory that is sized ahead of the writing.
//
// A text writer that appends each word to a std::string pays a length check and a copy call per
// word; millions of lines make that a large part of the writing. Here a line asks once for room
// enough for its longest form, is written through a plain pointer, and moves the end once. The
// bytes are not cleared when the buffer grows: everything before the end was written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace strewel::io {

class TextBuffer {
public:
    // At least `n` writable bytes past the end; the pointer stays valid until the next room(),
    // append() or reserve().
    char *room(size_t n) {
        if (capacity_ - size_ < n) grow(size_ + n);
        return data_.get() + size_;
    }
    // Moves the end to `end`, a pointer into the room just given.
    void commit(char *end) { size_ = size_t(end - data_.get()); }

    void append(const char *text, size_t n) {
        if (n == 0) return;
        std::memcpy(room(n), text, n);
        size_ += n;
    }
    void append(const std::string &text) { append(text.data(), text.size()); }
    void append(char c) {
        *room(1) = c;
        ++size_;
    }

    void reserve(size_t n) {
        if (n > capacity_) grow(n);
    }
    const char *data() const { return data_.get(); }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    void clear() { size_ = 0; }
    void swap(TextBuffer &other) {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0, capacity_ = 0;

    void grow(size_t needed) {
        size_t capacity = std::max(needed, 2 * capacity_);
        std::unique_ptr<char[]> bigger(new char[capacity]);
        if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = capacity;
    }
};

} // namespace strewel::io
