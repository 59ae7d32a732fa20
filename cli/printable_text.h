// Messages quote names and text from the input (a surface, a map, the line an OBJ reader
// stopped at). A control byte among them would reach the terminal as it is: a NUL cuts the
// line for whoever reads it as C text, an escape sequence recolours or moves the cursor.
#pragma once

#include <string>
#include <string_view>

namespace strewel::cli {

// `text` with each control byte (below 0x20, and 0x7F) written as \xNN and a backslash as it is;
// every other byte, UTF-8 included, unchanged.
std::string printableText(std::string_view text);

} // namespace strewel::cli
