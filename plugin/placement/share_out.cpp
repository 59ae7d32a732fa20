// The ranges are fixed by the count and the number of parts alone; a part whose thread cannot be
// started (no memory, no thread) is done here after the first, so a failure changes only when a
// range is done.
#include "plugin/placement/share_out.h"

#include <algorithm>
#include <thread>
#include <vector>

void shareOut(int threads, int64_t count, int64_t leastPart, const std::function<void(int, int64_t, int64_t)> &work) {
    if (count <= 0) return;
    int64_t parts = std::max<int64_t>(1, std::min<int64_t>(std::max(threads, 1), count / std::max<int64_t>(leastPart, 1)));
    auto part = [&](int64_t k) { work(int(k), count * k / parts, count * (k + 1) / parts); };
    std::vector<std::thread> helpers;
    int64_t started = 1;
    try {
        helpers.reserve(size_t(parts - 1));
        for (; started < parts; ++started) helpers.emplace_back(part, started);
    } catch (...) {
    }
    // A part that throws here still waits for the threads started.
    struct Join {
        std::vector<std::thread> &helpers;
        ~Join() {
            for (std::thread &t : helpers) t.join();
        }
    } join{helpers};
    part(0);
    for (int64_t k = started; k < parts; ++k) part(k);
}
