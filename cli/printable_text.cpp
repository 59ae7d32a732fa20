/*
 * Copies text byte by byte, spelling out control bytes in hex.
 */
#include "cli/printable_text.h"

namespace strewel::cli {

std::string printableText(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, UTF-8 bytes would be negative and fail the 0x20 test.
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        out += "\\x";
        // High nibble first: 0x1B gives \x1b.
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

} // namespace strewel::cli
