// The IFF chunk walk shared by the LightWave readers.
//
// Each chunk's end is checked against the FORM's end before anything looks at
// its data, so a size field that lies can only produce an error, never a read
// outside the file. Every step moves forward by at least the 8-byte header, so
// the walk always ends.
#pragma once

#include "io/byte_cursor.h"
#include "io/finite_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace strewel::io::lwo {

template <class Visit> void forEachChunk(const uint8_t *data, size_t formEnd, Visit visit) {
    size_t pos = 12;
    while (pos < formEnd) {
        ByteCursor header(data, pos, formEnd, "chunk header");
        if (header.remaining() < 8) header.fail("chunk header cut short by the end of the FORM");
        ChunkSpan span;
        span.id = header.u4();
        uint32_t size = header.u4();
        span.header = pos;
        span.begin = pos + 8;
        if (size > formEnd - span.begin)
            fail("chunk '" + idText(span.id) + "'", pos,
                 "size " + std::to_string(size) + " runs past the end of the FORM (" +
                     std::to_string(formEnd - span.begin) + " bytes left)");
        span.end = span.begin + size;
        // A missing pad byte after a last odd chunk is tolerated: there is nothing after it to misplace.
        span.next = std::min(formEnd, span.end + (size & 1));
        visit(span);
        pos = span.next;
    }
}

// A point's position (three F4), refused when it is not finite: NaN or infinity in a file
// would pass through every step and only be refused, or written, at the end.
inline Position finitePosition(ByteCursor &in, const Layer &layer) {
    size_t at = in.pos();
    Position p;
    p.x = in.f4();
    p.y = in.f4();
    p.z = in.f4();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        in.failAt(at, layerName(layer) + ": point " + std::to_string(layer.points.size()) +
                          " is not a finite position");
    return p;
}

// A PNTS chunk: its positions appended to the layer, which may then hold at most `maxPoints`.
// Gives the index of the chunk's first point. The chunk's size is checked once, so the points
// are decoded straight from the bytes; a position that is not finite (all exponent bits set in
// one of its floats) is reported as finitePosition reports it.
inline uint32_t readPointChunk(ByteCursor &in, Layer &layer, size_t maxPoints) {
    if (in.remaining() % 12 != 0)
        in.fail("size " + std::to_string(in.remaining()) + " is not a multiple of 12");
    size_t count = in.remaining() / 12;
    if (layer.points.size() + count > maxPoints) in.fail("more points in one layer than an index can address");
    uint32_t first = uint32_t(layer.points.size());
    layer.points.reserve(layer.points.size() + count);
    const uint8_t *p = in.here();
    for (size_t i = 0; i < count; ++i, p += 12) {
        uint32_t bits[3];
        for (int k = 0; k < 3; ++k)
            bits[k] = uint32_t(p[4 * k]) << 24 | uint32_t(p[4 * k + 1]) << 16 | uint32_t(p[4 * k + 2]) << 8 |
                      uint32_t(p[4 * k + 3]);
        constexpr uint32_t kExponent = 0x7F800000u;
        if ((bits[0] & kExponent) == kExponent || (bits[1] & kExponent) == kExponent ||
            (bits[2] & kExponent) == kExponent) {
            in.skip(12 * i);
            finitePosition(in, layer); // throws, naming the point and its offset
        }
        float xyz[3];
        std::memcpy(xyz, bits, sizeof xyz);
        layer.points.push_back({xyz[0], xyz[1], xyz[2]});
    }
    in.skip(12 * count);
    return first;
}

// One vertex-map value (F4), refused when it is not finite.
inline float finiteValue(ByteCursor &in, const Layer &layer, const VMap &map, uint32_t point) {
    size_t at = in.pos();
    float v = in.f4();
    if (!std::isfinite(v))
        in.failAt(at, layerName(layer) + ": map '" + map.name + "': value of point " + std::to_string(point) +
                          " is not a finite number");
    return v;
}

} // namespace strewel::io::lwo
