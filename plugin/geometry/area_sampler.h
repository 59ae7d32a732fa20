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
    // Four draws: the polygon, its triangle, two for the point in the triangle.
    Drawn draw(StreamRandom &random) const;

    bool empty() const { return !(weightedTotal_ > 0.0); }
    // The area of polygon `i` as its triangles span it, and their sum.
    double polygonArea(int32_t i) const { return polyArea_[std::size_t(i)]; }
    double totalArea() const { return total_; }
    // The total of area x weight over all polygons: the area the clones see.
    double weightedTotal() const { return weightedTotal_; }

private:
    std::vector<double> polyCumulative_; // area x weight up to and including each polygon
    std::vector<double> polyArea_;
    std::vector<uint32_t> firstTriangle_; // per polygon, and one more at the end
    std::vector<double> triCumulative_;   // area up to and including each triangle, within its polygon
    std::vector<Vec3> corners_;           // three per triangle
    double total_ = 0.0, weightedTotal_ = 0.0;
};
