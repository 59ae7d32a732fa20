// Work split into ranges of a count, done on up to a number of threads in all.
#pragma once

#include <cstdint>
#include <functional>

// Calls work(part, from, to) over ranges that together cover 0 up to `count` once each, on up to
// `threads` threads in all, this one included, with no range shorter than `leastPart` unless the
// count is; parts are numbered from 0, below `threads`. Returns when every range is done. Where a thread cannot be started, its range is done
// on this one: the ranges are the same and so is the work. For work whose result does not depend
// on which thread does which range.
void shareOut(int threads, int64_t count, int64_t leastPart, const std::function<void(int, int64_t, int64_t)> &work);
