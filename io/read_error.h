// The one way a reader reports a damaged file: where it stopped and why.
//
// Readers parse with bounds-checked cursors and throw ReadError at the first
// inconsistency; the public entry points catch it and turn it into a message
// that names the file, the chunk or line and the byte offset. Nothing is
// thrown past those entry points.
#pragma once

#include "host/scene/scene.h"

#include <cstddef>
#include <new>
#include <string>

namespace strewel::io {

struct ReadError {
    std::string where;   // "chunk 'POLS'", "line 12", ...
    size_t offset = 0;   // byte offset in the file
    std::string what;
};

[[noreturn]] inline void fail(const std::string &where, size_t offset, const std::string &what) {
    throw ReadError{where, offset, what};
}

inline std::string describe(const std::string &file, const ReadError &e) {
    std::string text = file + ": ";
    if (!e.where.empty()) text += e.where + ", ";
    text += "byte offset " + std::to_string(e.offset) + ": " + e.what;
    return text;
}

// Runs one reader on an emptied scene and turns what it throws into the message for `file`.
// On failure the scene is left empty, so a caller never sees half an object.
template <typename Read>
bool readGuarded(const std::string &file, Scene &scene, std::string &error, Read read) {
    scene = Scene();
    try {
        read();
        return true;
    } catch (const ReadError &e) {
        error = describe(file, e);
    } catch (const std::bad_alloc &) {
        error = file + ": not enough memory to read the object";
    }
    scene = Scene();
    return false;
}

} // namespace strewel::io
