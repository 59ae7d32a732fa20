// Counts as people read them in messages: 16,777,216 rather than 16777216.
#pragma once

#include <cstdint>
#include <string>

namespace strewel::io {

inline std::string withThousands(uint64_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace strewel::io
