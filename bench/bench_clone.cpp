// Building one clone of a large background: the cost must grow linearly with
// the background's point count (each point is looked up in the clone's point
// map once per polygon corner, and built once).
//
// The background is a square grid of quads, so most points are shared by four
// polygons, with a UV map and a morph map on every point. Each iteration opens
// an edit, builds one clone through the host's scan, and ends the edit with an
// error code so the host drops the clone and the scene stays the same size.
#include "host/session/host_session.h"
#include "plugin/clone/clone_params.h"
#include "plugin/clone/prepare_clone.h"
#include "plugin/clone/vmap_catalog.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/random_source.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_binding.h"

#include <benchmark/benchmark.h>

namespace {

using namespace strewel;

const int gridRows = 250;

// A grid of gridRows x columns points.
void addGrid(Layer &layer, int columns) {
    VMap &uv = layer.vmap(LWVMAP_TXUV, "UV", 2);
    VMap &morph = layer.vmap(LWVMAP_MORF, "Bulge", 3);
    for (int i = 0; i < columns; ++i)
        for (int k = 0; k < gridRows; ++k) {
            uint32_t p = layer.addPoint({double(i), 0.0, double(k)});
            const float st[2] = {float(i) / float(columns), float(k) / float(gridRows)};
            const float offset[3] = {0.0f, 0.5f, 0.0f};
            uv.set(p, st);
            morph.set(p, offset);
        }
    for (int i = 0; i + 1 < columns; ++i)
        for (int k = 0; k + 1 < gridRows; ++k) {
            uint32_t a = uint32_t(i * gridRows + k);
            uint32_t pts[4] = {a, a + 1, a + uint32_t(gridRows) + 1, a + uint32_t(gridRows)};
            Polygon poly;
            poly.type = LWPOLTYPE_FACE;
            poly.pointCount = 4;
            layer.addPolygon(poly, pts);
        }
}

void BM_CloneLargeBackground(benchmark::State &state) {
    const int columns = int(state.range(0));
    Scene scene;
    Layer &fg = scene.layer(0);
    const uint32_t quad[4] = {fg.addPoint({0, 0, 0}), fg.addPoint({0, 0, 1}), fg.addPoint({1, 0, 1}),
                              fg.addPoint({1, 0, 0})};
    Polygon ground;
    ground.type = LWPOLTYPE_FACE;
    ground.pointCount = 4;
    ground.selected = true;
    fg.addPolygon(ground, quad);
    addGrid(scene.layer(1), columns);

    HostSession session(scene);
    session.makeCurrent();
    bindHost(HostSession::globalLookup);
    const LWObjectFuncs *objects = static_cast<const LWObjectFuncs *>(
        HostSession::globalLookup(LWOBJECTFUNCS_GLOBAL, GLOBALSERVICE_ROLE_NONE));
    vmapCatalog.txuv = buildVMapNameList(objects, LWVMAP_TXUV);
    vmapCatalog.morf = buildVMapNameList(objects, LWVMAP_MORF);

    CloneSettings settings;
    settings.jitter = 0.05;
    ClonePlacement placement;
    placement.position = Vec3(0.5, 0.0, 0.5);
    longLivedRandom.reseed(25);

    const size_t points = scene.layer(1).points.size();
    for (auto _ : state) {
        MeshEditOp *edit = HostSession::beginEdit(0, 0, OPSEL_USER);
        bindEdit(edit);
        prepareClone(settings, placement);
        benchmark::DoNotOptimize(cloneParams.pointMap.size());
        edit->done(edit->state, EDERR_USERABORT, 0);
        bindEdit(nullptr);
    }
    cloneParams.pointMap.clear();
    freeVMapNameList(vmapCatalog.txuv);
    freeVMapNameList(vmapCatalog.morf);
    unbindHost();
    state.SetComplexityN(int64_t(points));
    state.counters["points"] = double(points);
    state.counters["ns/point"] = benchmark::Counter(double(points) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 12,500 to 100,000 background points.
BENCHMARK(BM_CloneLargeBackground)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
