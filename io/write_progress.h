// How far a writer has got, for whoever shows it: points and polygons written of those to write.
//
// Every writer counts the same things (each layer's points and polygons, whatever the format
// makes of them), so a bar means the same for every format. A report goes out about every
// thousandth of the total, so a writer may count one element at a time in its loops.
#pragma once

#include "host/scene/scene.h"

#include <cstdint>
#include <algorithm>
#include <functional>
#include <utility>

namespace strewel::io {

class WriteProgress {
public:
    using Report = std::function<void(uint64_t done, uint64_t total)>;

    WriteProgress() = default; // counts and tells no one
    explicit WriteProgress(Report report) : report_(std::move(report)) {}

    // Before the first element: what will be written, reported as none of it done.
    void start(uint64_t total) {
        total_ = total;
        done_ = 0;
        step_ = total / 1000 + 1;
        next_ = step_;
        tell(0);
    }
    // While counting, at most all but one is reported: only finish() says the file is whole.
    void add(uint64_t n) {
        done_ += n;
        if (done_ >= next_) {
            next_ = done_ + step_;
            tell(total_ > 0 ? std::min(done_, total_ - 1) : 0);
        }
    }
    // Everything written (the file complete on disk).
    void finish() {
        done_ = total_;
        tell(total_);
    }
    uint64_t done() const { return done_; }

private:
    Report report_;
    uint64_t total_ = 0, done_ = 0, step_ = 1, next_ = 1;

    void tell(uint64_t done) {
        if (report_) report_(done, total_);
    }
};

// The points and polygons of every layer: the total a writer of the whole scene counts to.
inline uint64_t writeElements(const Scene &scene) {
    uint64_t n = 0;
    for (const Layer &l : scene.layers) n += l.points.size() + l.polygons.size();
    return n;
}

} // namespace strewel::io
