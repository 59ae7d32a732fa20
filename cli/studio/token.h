// The per-run secret that every request to the studio must carry.
#pragma once

#include <string>

namespace strewel::studio {

// 128 random bits from the system's source as 32 lowercase hex digits.
std::string makeToken();

// Compares in time that depends only on the lengths, so a guess learns nothing from how long
// a refusal takes.
bool sameSecret(const std::string &a, const std::string &b);

} // namespace strewel::studio
