// Reading a whole object file into memory, for the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace strewel::io {

// A whole file's bytes, in a buffer that is not cleared first (a large object's bytes are
// written once, by the read, instead of twice).
struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

// Reads a whole file. On failure sets `error` ("<path>: <reason>").
bool readWholeFile(const std::string &path, FileBytes &bytes, std::string &error);

} // namespace strewel::io
