// GoogleTest takes only letters, digits and underscores in a case's name; our tables name their
// cases in words, so every other character becomes an underscore.
#pragma once

#include <cctype>
#include <string>

namespace strewel::testing {

inline std::string testNameOf(std::string words) {
    for (char &ch : words)
        if (!std::isalnum((unsigned char)ch)) ch = '_';
    return words;
}

} // namespace strewel::testing
