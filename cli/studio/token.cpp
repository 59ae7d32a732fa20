/*
 * Draws a random hex token and compares two strings by gathering all their differences before
 * answering.
 */
#include "cli/studio/token.h"

#include <random>

namespace strewel::studio {

std::string makeToken() {
    // std::random_device reads the kernel's generator on Linux; four 32-bit draws make 128 bits.
    std::random_device source;
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (int word = 0; word < 4; ++word) {
        uint32_t bits = source();
        for (int nibble = 0; nibble < 8; ++nibble) {
            // Lowest four bits go first, so a draw of 0x1234abcd is written "dcba4321".
            token += digits[bits & 0xF];
            bits >>= 4;
        }
    }
    return token;
}

bool sameSecret(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // OR keeps every difference seen; returning early would reveal the matching length.
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace strewel::studio
