// Writing a whole file so that readers see either the old file or the new one.
#pragma once

#include <cstddef>
#include <string>

namespace strewel::io {

// Writes `size` bytes to a temporary file beside `path`, flushes it to disk and
// renames it over `path`. On failure the temporary file is removed, `path` is
// left as it was, and `error` says what failed.
bool writeFileAtomically(const std::string &path, const void *data, size_t size, std::string &error);

// Reads a whole file. On failure sets `error` ("<path>: <reason>").
bool readWholeFile(const std::string &path, std::string &bytes, std::string &error);

} // namespace strewel::io
