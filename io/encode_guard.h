// The writers' one route for a failure that is not the object's: running out of memory (or
// another failure of the standard library) while encoding becomes the message, and the writer
// reports failure instead of throwing. The readers' counterpart is readGuarded (read_error.h).
#pragma once

#include <exception>
#include <new>
#include <string>

namespace strewel::io {

// Runs `encode`, which gives true on success or false with `error` set, and turns what it throws
// into the message; the message names `path` first when there is one ("" for an encoding into
// memory).
template <typename Encode> bool encodeGuarded(const std::string &path, std::string &error, Encode encode) {
    try {
        return encode();
    } catch (const std::bad_alloc &) {
        error = "not enough memory to encode the object";
    } catch (const std::exception &e) {
        error = std::string("cannot encode the object: ") + e.what();
    }
    if (!path.empty()) error = path + ": " + error;
    return false;
}

} // namespace strewel::io
