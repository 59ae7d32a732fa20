// Points drawn uniformly by area over the target polygons, each polygon weighted.
#pragma once

#include "plugin/geometry/vec3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class StreamRandom;
class TargetPoly;

class AreaSampler {
public:
    // Triangulates every polygon once (polygon_triangles.h). `weights` holds a factor per polygon
    // (null: 1 for all); a polygon of weight 0, or not a finite positive number, is never drawn.
    void build(const TargetPoly *records, int32_t count, const double *weights);

    struct Drawn {
        int32_t polyIndex = -1;
        Vec3 position;
    };
    // A point from four raw outputs of a stream: the polygon, its triangle, two for the point.
    static constexpr int kRawDraws = 4;
    Drawn drawFrom(const uint64_t raw[kRawDraws]) const;
    Drawn draw(StreamRandom &random) const;
    // Asks for the memory that drawFrom reads first (the polygon's column), and then, given the
    // polygon, its triangles; changes nothing.
    void prefetchColumn(uint64_t firstRaw) const;
    int32_t polygonOf(uint64_t firstRaw) const;
    void prefetchTriangles(int32_t polyIndex) const;

    bool empty() const { return !(weightedTotal_ > 0.0); }
    // The area of polygon `i` as its triangles span it, and their sum.
    double polygonArea(int32_t i) const { return polyArea_[std::size_t(i)]; }
    double totalArea() const { return total_; }
    // The total of area x weight over all polygons: the area the clones see.
    double weightedTotal() const { return weightedTotal_; }

private:
    // One column of the alias table: its own polygon with probability `keep`, else `alias`.
    struct Column {
        double keep = 1.0;
        uint32_t alias = 0;
        uint32_t firstTriangle = 0; // of the column's own polygon
    };
    struct Triangle {
        double upTo; // the polygon's area up to and including this triangle
        Vec3 a, b, c;
    };
    std::size_t columnOf(uint64_t raw) const;

    std::vector<Column> columns_;       // one per polygon, and one more (the end of the last's triangles)
    std::vector<double> polyArea_;
    std::vector<Triangle> triangles_;
    double total_ = 0.0, weightedTotal_ = 0.0;
};
