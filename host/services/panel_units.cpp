#include "host/services/panel_units.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace strewel::panel_units {

namespace {

std::string trimmed(const std::string &text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// from_chars takes no leading '+', which a user may well type.
const char *skipPlus(const std::string &text) {
    // The result points into the given string, which must outlive it. "+5" is read from the 5,
    // while "+" and "+-5" keep their plus, so from_chars refuses them.
    return !text.empty() && text[0] == '+' && text.size() > 1 && text[1] != '-' ? text.c_str() + 1 : text.c_str();
}

// Digit groups as people write big numbers: "1,000,000" (commas between groups of three, in the
// whole part only, so that "1,5" is never taken for 15) or "1_000_000" (underscores between
// digits). Gives the text without them, or "" when a separator stands anywhere else.
std::string withoutDigitGroups(const std::string &text) {
    bool commas = text.find(',') != std::string::npos, underscores = text.find('_') != std::string::npos;
    if (!commas && !underscores) return text;
    if (commas && underscores) return "";
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::string plain;
    if (underscores) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '_') {
                plain += text[i];
                continue;
            }
            if (i == 0 || i + 1 == text.size() || !isDigit(text[i - 1]) || !isDigit(text[i + 1])) return "";
        }
        return plain;
    }
    size_t begin = text[0] == '+' || text[0] == '-' ? 1 : 0;
    size_t end = begin;
    while (end < text.size() && (isDigit(text[end]) || text[end] == ',')) ++end;
    if (text.find(',', end) != std::string::npos) return ""; // a comma past the whole part
    std::string whole = text.substr(begin, end - begin);
    size_t first = whole.find(',');
    if (first == 0 || first > 3) return "";
    // From the first comma on, the whole part is ",ddd" repeated.
    if ((whole.size() - first) % 4 != 0) return "";
    for (size_t at = first; at < whole.size(); at += 4)
        if (whole[at] != ',' || !isDigit(whole[at + 1]) || !isDigit(whole[at + 2]) || !isDigit(whole[at + 3]))
            return "";
    for (char c : whole)
        if (c != ',') plain += c;
    return text.substr(0, begin) + plain + text.substr(end);
}

} // namespace

std::string formatNumber(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", value);
    return buffer;
}

bool parseReal(const std::string &text, double &value) {
    std::string t = withoutDigitGroups(trimmed(text));
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
            return false; // no hex floats, inf or nan: those are not numbers a user types into a field
    const char *begin = skipPlus(t);
    const char *end = t.c_str() + t.size();
    double parsed = 0.0;
    auto result = std::from_chars(begin, end, parsed, std::chars_format::general);
    if (t.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

IntParse parseInt32(const std::string &text, int32_t &value) {
    std::string t = withoutDigitGroups(trimmed(text));
    const char *begin = skipPlus(t);
    const char *end = t.c_str() + t.size();
    long long parsed = 0;
    auto result = std::from_chars(begin, end, parsed, 10);
    if (t.empty() || result.ptr != end) return IntParse::NotInteger;
    if (result.ec == std::errc::result_out_of_range) return IntParse::OutOfRange;
    if (result.ec != std::errc()) return IntParse::NotInteger;
    if (parsed < INT32_MIN || parsed > INT32_MAX) return IntParse::OutOfRange;
    value = int32_t(parsed);
    return IntParse::Ok;
}

bool parseBoolean(const std::string &text, int32_t &value) {
    std::string t = labelKey(text);
    if (t == "1" || t == "on" || t == "yes" || t == "true") {
        value = 1;
        return true;
    }
    if (t == "0" || t == "off" || t == "no" || t == "false") {
        value = 0;
        return true;
    }
    return false;
}

std::string labelKey(const std::string &label) {
    std::string key;
    for (char c : label)
        if (!std::isspace(static_cast<unsigned char>(c))) key += char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::string lowerCase(const std::string &text) {
    std::string lowered = text;
    for (char &c : lowered) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

Unit splitUnit(const std::string &text, std::string &number) {
    std::string t = trimmed(text);
    size_t end = 0;
    while (end < t.size() && (std::isdigit(static_cast<unsigned char>(t[end])) || t[end] == '+' || t[end] == '-' ||
                              t[end] == '.' || t[end] == ',' || t[end] == '_' ||
                              ((t[end] == 'e' || t[end] == 'E') && end > 0)))
        ++end;
    // "1e" before "deg" is no exponent: give the 'e' back when no digit follows it.
    while (end > 0 && (t[end - 1] == 'e' || t[end - 1] == 'E' || t[end - 1] == '+' || t[end - 1] == '-') &&
           end < t.size())
        --end;
    std::string unit = lowerCase(trimmed(t.substr(end)));
    if (end == 0 || unit.empty()) {
        number = t;
        return Unit::None;
    }
    number = t.substr(0, end);
    if (unit == "%" || unit == "percent") return Unit::Percent;
    // U+00B0 DEGREE SIGN, and U+00BA, the ordinal sign many keyboards offer in its place.
    if (unit == "\xC2\xB0" || unit == "\xC2\xBA" || unit == "deg" || unit == "degs" || unit == "degree" ||
        unit == "degrees")
        return Unit::Degrees;
    if (unit == "rad" || unit == "rads" || unit == "radian" || unit == "radians") return Unit::Radians;
    number = t;
    return Unit::Unknown;
}

const char *unitName(Unit unit) {
    switch (unit) {
    case Unit::Percent: return "percent";
    case Unit::Degrees: return "degrees";
    case Unit::Radians: return "radians";
    default: return "";
    }
}

} // namespace strewel::panel_units
