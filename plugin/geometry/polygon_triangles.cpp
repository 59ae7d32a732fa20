// Triangulating a polygon by ear clipping.
//
// The polygon is seen in the plane of its Newell normal (the sum over its edges of the cross
// products, which for a planar polygon is its normal times twice its area, and for a non-planar
// one the normal of the plane it leans on most): the coordinate along the normal's largest
// component is dropped, and the corners are walked so that they turn counter-clockwise there. A
// corner is an ear when it turns left and no other corner that turns right lies in the triangle it
// makes with its two neighbours: cutting that triangle off leaves a simple polygon with one corner
// fewer, and every simple polygon of four or more corners has at least two ears (the two-ears
// theorem), so the clipping always finds one while the polygon is simple. Only corners that turn
// right can lie inside an ear's triangle, so only they are tested. The triangles of one polygon are
// therefore disjoint and cover it exactly, and their areas in space (from the corners' real
// positions, not the projection) add up to the area the polygon spans, bent or flat.
//
// Where no ear is found (the polygon crosses itself, or rounding makes the test fail) the
// remaining corners are cut as a fan: every triangle still lies on the polygon's own corners,
// and the triangulation stays fixed for a given polygon, which is all a draw needs.
#include "plugin/geometry/polygon_triangles.h"

#include <cmath>

namespace {

struct Flat {
    double u, v;
};

double turn(const Flat &a, const Flat &b, const Flat &c) {
    return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

// p inside or on the triangle a, b, c (counter-clockwise).
bool inTriangle(const Flat &p, const Flat &a, const Flat &b, const Flat &c) {
    return turn(a, b, p) >= 0.0 && turn(b, c, p) >= 0.0 && turn(c, a, p) >= 0.0;
}

Vec3 newellNormal(const Vec3 *v, int32_t n) {
    Vec3 sum;
    for (int32_t i = 0; i < n; ++i) {
        const Vec3 &a = v[i];
        const Vec3 &b = v[(i + 1) % n];
        sum.x += (a.y - b.y) * (a.z + b.z);
        sum.y += (a.z - b.z) * (a.x + b.x);
        sum.z += (a.x - b.x) * (a.y + b.y);
    }
    return sum;
}

void fan(const std::vector<int32_t> &left, std::vector<CornerTriangle> &out) {
    for (size_t k = 2; k < left.size(); ++k) out.push_back({left[0], left[k - 1], left[k]});
}

} // namespace

double spaceTriangleArea(const Vec3 &a, const Vec3 &b, const Vec3 &c) {
    Vec3 e = cross(b - a, c - a);
    return 0.5 * std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
}

std::vector<CornerTriangle> triangulatePolygon(const Vec3 *corners, int32_t count) {
    std::vector<CornerTriangle> out;
    if (count < 3 || !corners) return out;
    out.reserve(size_t(count - 2));
    if (count == 3) {
        out.push_back({0, 1, 2});
        return out;
    }
    Vec3 nn = newellNormal(corners, count);
    double ax = std::fabs(nn.x), ay = std::fabs(nn.y), az = std::fabs(nn.z);
    std::vector<int32_t> left(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) left[size_t(i)] = i;
    if (!(ax + ay + az > 0.0) || !std::isfinite(ax + ay + az)) {
        fan(left, out);
        return out;
    }
    // Drop the axis the normal points along most; flip so the corners turn counter-clockwise.
    std::vector<Flat> flat(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const Vec3 &p = corners[i];
        if (ax >= ay && ax >= az)
            flat[size_t(i)] = nn.x > 0 ? Flat{p.y, p.z} : Flat{p.z, p.y};
        else if (ay >= az)
            flat[size_t(i)] = nn.y > 0 ? Flat{p.z, p.x} : Flat{p.x, p.z};
        else
            flat[size_t(i)] = nn.z > 0 ? Flat{p.x, p.y} : Flat{p.y, p.x};
    }
    auto convexAt = [&](size_t k) {
        size_t n = left.size();
        return turn(flat[size_t(left[(k + n - 1) % n])], flat[size_t(left[k])], flat[size_t(left[(k + 1) % n])]) > 0.0;
    };
    bool convex = true;
    for (size_t k = 0; k < left.size() && convex; ++k) convex = convexAt(k);
    if (convex) {
        fan(left, out);
        return out;
    }
    size_t k = 0, sinceClip = 0;
    while (left.size() > 3) {
        size_t n = left.size();
        if (sinceClip > n) break; // no ear in a whole round
        size_t prev = (k + n - 1) % n, next = (k + 1) % n;
        bool ear = convexAt(k);
        if (ear) {
            const Flat &a = flat[size_t(left[prev])], &b = flat[size_t(left[k])], &c = flat[size_t(left[next])];
            for (size_t j = 0; j < n && ear; ++j) {
                if (j == prev || j == k || j == next) continue;
                int32_t corner = left[j];
                if (corner == left[prev] || corner == left[k] || corner == left[next]) continue;
                if (convexAt(j)) continue;
                ear = !inTriangle(flat[size_t(corner)], a, b, c);
            }
        }
        if (ear) {
            out.push_back({left[prev], left[k], left[next]});
            left.erase(left.begin() + std::ptrdiff_t(k));
            if (k >= left.size()) k = 0;
            sinceClip = 0;
        } else {
            k = (k + 1) % n;
            ++sinceClip;
        }
    }
    fan(left, out);
    return out;
}
