// The host's mesh edit at the scale of a large run: a million new points, each with values in a
// few vertex maps, and a scan over a large foreground. Every operation is meant to be O(1), so
// the time per point should not grow with the count.
#include "host/session/host_session.h"

#include <benchmark/benchmark.h>

namespace {

using namespace strewel;

void addPointsWithMaps(MeshEditOp *op, int64_t count) {
    const float uv[2] = {0.5f, 0.25f}, weight = 0.75f, morph[3] = {0.1f, 0.2f, 0.3f};
    for (int64_t i = 0; i < count; ++i) {
        double at[3] = {double(i), 1.0, -double(i)};
        LWPntID p = op->addPoint(op->state, at);
        op->pntVMap(op->state, p, LWVMAP_TXUV, "UV", 2, uv);
        op->pntVMap(op->state, p, LWVMAP_WGHT, "Weight", 1, &weight);
        op->pntVMap(op->state, p, LWVMAP_MORF, "Bend", 3, morph);
    }
}

// One edit of state.range(0) points with map values per iteration, ended with `doneCode`.
void addThenEnd(benchmark::State &state, EDError doneCode) {
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene;
        scene.layer(0).vmap(LWVMAP_WGHT, "Weight", 1);
        HostSession host(scene);
        host.makeCurrent();
        state.ResumeTiming();
        MeshEditOp *op = HostSession::beginEdit(0, 0, OPSEL_USER);
        addPointsWithMaps(op, state.range(0));
        op->done(op->state, doneCode, 0);
        benchmark::DoNotOptimize(scene.layers[0].points.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AddPointsWithMapValues(benchmark::State &state) { addThenEnd(state, EDERR_NONE); }
BENCHMARK(BM_AddPointsWithMapValues)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Abandoning the same edit: undo must cost no more than the edit did.
void BM_AddThenAbandon(benchmark::State &state) { addThenEnd(state, EDERR_USERABORT); }
BENCHMARK(BM_AddThenAbandon)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A scan of a large foreground where the callback asks for each polygon's normal.
void BM_ScanWithNormals(benchmark::State &state) {
    Scene scene;
    Layer &layer = scene.layer(0);
    int side = int(state.range(0));
    for (int i = 0; i <= side; ++i)
        for (int k = 0; k <= side; ++k) layer.addPoint({double(i), 0.0, double(k)});
    for (int i = 0; i < side; ++i)
        for (int k = 0; k < side; ++k) {
            uint32_t a = uint32_t(i * (side + 1) + k), b = a + uint32_t(side + 1);
            uint32_t pts[4] = {a, a + 1, b + 1, b};
            Polygon poly;
            poly.type = LWPOLTYPE_FACE;
            poly.pointCount = 4;
            poly.selected = true;
            layer.addPolygon(poly, pts);
        }
    HostSession host(scene);
    host.makeCurrent();
    MeshEditOp *op = HostSession::beginEdit(0, 0, OPSEL_USER);
    struct Sum {
        MeshEditOp *op;
        double y;
    } sum{op, 0.0};
    for (auto _ : state) {
        op->polyScan(
            op->state,
            [](void *data, const EDPolygonInfo *info) {
                auto *s = static_cast<Sum *>(data);
                double n[3];
                s->op->polyNormal(s->op->state, info->pol, n);
                s->y += n[1];
                return EDError(EDERR_NONE);
            },
            &sum, OPLYR_FG);
        benchmark::DoNotOptimize(sum.y);
    }
    op->done(op->state, EDERR_NONE, 0);
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_ScanWithNormals)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
