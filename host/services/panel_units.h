// How the panel shows values and reads what the user types: units and number texts.
#pragma once

#include <cstdint>
#include <string>

namespace strewel::panel_units {

// The double nearest pi; degree conversions use it with the quotient taken first, so that a
// shown or typed angle is one rounded multiplication away from the stored radians.
constexpr double kPi = 3.141592653589793;

inline double percentShown(double fraction) { return fraction * 100.0; }
inline double percentTyped(double percent) { return percent / 100.0; }
inline double angleShown(double radians) { return radians * (180.0 / kPi); }
inline double angleTyped(double degrees) { return degrees * (kPi / 180.0); }

// Seven significant digits, no trailing zeros: "25", "9.999705", "179.9947", "-0.5". One digit
// more than six keeps the default slope limit (3.1415 rad) apart from 180 at a glance.
std::string formatNumber(double value);

// Both take digit groups, "1,000" or "1_000" (commas only between groups of three of the whole
// part, so "1,5" is refused rather than read as 15).

// A decimal number, spaces around it allowed; false for anything else (including inf and nan).
bool parseReal(const std::string &text, double &value);

enum class IntParse { Ok, NotInteger, OutOfRange };
// A decimal integer that fits in 32 signed bits.
IntParse parseInt32(const std::string &text, int32_t &value);

// 1/0, on/off, yes/no, true/false, in any case.
bool parseBoolean(const std::string &text, int32_t &value);

// A label as the batch edits compare it: lower case, without spaces.
std::string labelKey(const std::string &label);

// ASCII letters lowered, the rest as it is.
std::string lowerCase(const std::string &text);

// The unit a user may type after a number: "50%", "30°", "30 deg", "1.2rad".
enum class Unit { None, Percent, Degrees, Radians, Unknown };
// Splits a typed value into the number's text and the unit written after it (spaces between
// them allowed, the unit's case ignored). Text that does not start like a number keeps its
// whole self as `number`, with Unit::None, so that the number check reports it as typed.
Unit splitUnit(const std::string &text, std::string &number);
// "percent", "degrees", "radians"; "" for None and Unknown.
const char *unitName(Unit unit);

} // namespace strewel::panel_units
