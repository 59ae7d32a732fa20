// Numbers as decimal text, the same characters std::to_chars gives, made faster.
//
// The OBJ writer spends most of its time turning millions of doubles into their shortest exact
// text; these give the same bytes as std::to_chars(first, last, value) with no format (the
// shortest text that reads back as the same value, fixed or scientific, whichever is shorter),
// in about half its time. Each writes its text at `at`, may use scratch room up to
// kDecimalRoom bytes past `at`, and returns the end of the text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace strewel::io {

constexpr size_t kDecimalRoom = 64;

char *writeDecimal(char *at, uint64_t value);
char *writeShortest(char *at, double value);
char *writeShortest(char *at, float value);

} // namespace strewel::io
