// The ranges are fixed by the count and the number of parts alone; a part whose thread cannot be
// started (no memory, no thread, none lent by the host) is done here after the first, so a
// failure changes only when a range is done.
#include "plugin/placement/share_out.h"

#include "plugin/shell/helper_thread.h"

#include <algorithm>
#include <vector>

void shareOut(int threads, int64_t count, int64_t leastPart, const std::function<void(int, int64_t, int64_t)> &work) {
    if (count <= 0) return;
    int64_t parts = std::max<int64_t>(1, std::min<int64_t>(std::max(threads, 1), count / std::max<int64_t>(leastPart, 1)));
    auto part = [&](int64_t k) { work(int(k), count * k / parts, count * (k + 1) / parts); };
    // Declared after `part`, so that on every way out (a part that throws here) the helpers are
    // joined before what they run goes.
    std::vector<HelperThread> helpers;
    int64_t started = 1;
    try {
        helpers.reserve(size_t(parts - 1));
        for (; started < parts; ++started) {
            HelperThread helper([&part, started] { part(started); });
            if (!helper.started()) break;
            helpers.push_back(std::move(helper));
        }
    } catch (...) {
    }
    part(0);
    for (int64_t k = started; k < parts; ++k) part(k);
}
