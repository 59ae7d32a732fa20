// Helpers shared by the geometry and random-source tests.
#pragma once

#include "plugin/geometry/target_poly.h"
#include "plugin/placement/random_source.h"

#include <sys/sysinfo.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

namespace geometry_testing {

// Sets the shared state so that the next raw output is `output`: picks the
// next state with that output in bits 16 to 30 and steps back from it once
// (0xB9B33155 is the inverse of the multiplier 214013 modulo 2^32).
inline void reseedForOutput(RandomSource &r, int output) {
    uint32_t next = uint32_t(output) << 16;
    uint32_t state = (next - 2531011u) * 0xB9B33155u;
    r.reseed(int32_t(state));
}

// Sets the shared state so that the next two raw outputs are `first` and
// `second`, searching the bits of the intermediate state that the first
// output leaves free (bits 0 to 15 and 31). Gives false when none fits.
inline bool reseedForOutputs(RandomSource &r, int first, int second) {
    for (uint32_t free = 0; free < (1u << 17); ++free) {
        uint32_t next = (uint32_t(first) << 16) | (free & 0xFFFFu) | ((free >> 16) << 31);
        uint32_t after = next * 214013u + 2531011u;
        if (int((after >> 16) & 0x7FFF) != second) continue;
        r.reseed(int32_t((next - 2531011u) * 0xB9B33155u));
        return true;
    }
    return false;
}

// A target record owning a copy of the given points; copies share the record.
// Records made directly in one array, as a table holds them: each owns a copy of its vertices.
struct Records {
    explicit Records(const std::vector<std::vector<Vec3>> &polygons) : records(new TargetPoly[polygons.size()]) {
        for (size_t i = 0; i < polygons.size(); ++i) {
            records[i].vertexCount = int32_t(polygons[i].size());
            records[i].vertices = new Vec3[polygons[i].size()];
            for (size_t k = 0; k < polygons[i].size(); ++k) records[i].vertices[k] = polygons[i][k];
        }
    }
    ~Records() { delete[] records; }
    Records(const Records &) = delete;
    Records &operator=(const Records &) = delete;
    TargetPoly *records;
};

class Poly {
public:
    Poly(const std::vector<Vec3> &points, Vec3 normal) : record_(std::make_shared<TargetPoly>()) {
        record_->vertexCount = int32_t(points.size());
        if (!points.empty()) {
            record_->vertices = new Vec3[points.size()];
            for (size_t i = 0; i < points.size(); ++i) record_->vertices[i] = points[i];
        }
        record_->normal = normal;
    }
    TargetPoly &record() const { return *record_; }

private:
    std::shared_ptr<TargetPoly> record_;
};

// Whether asking for `bytes` at once must fail here: the kernel refuses a
// request beyond memory and swap unless it is told to overcommit, and the
// address sanitizer aborts on such a request instead of failing it.
inline bool requestMustFail(double bytes) {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#endif
#endif
    std::ifstream policy("/proc/sys/vm/overcommit_memory");
    int mode = -1;
    if (!(policy >> mode) || mode == 1) return false;
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return false;
    double available = (double(info.totalram) + double(info.totalswap)) * info.mem_unit;
    return bytes > 2 * available;
}

} // namespace geometry_testing
