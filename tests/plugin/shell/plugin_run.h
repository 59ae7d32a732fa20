// Helpers for tests that drive the built plug-in through the stand-in host.
#pragma once

#include "host/loader/plugin_module.h"
#include "host/session/host_session.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace strewel::testing {

// Loads the built module; a test that keeps one LoadedPlugin for several runs sees the
// settings carried from run to run, a fresh one starts from the defaults.
inline std::unique_ptr<PluginModule> loadPlugin() {
    std::string error;
    std::unique_ptr<PluginModule> module = PluginModule::load(pluginPath(), error);
    EXPECT_TRUE(module) << error;
    return module;
}

inline PanelAction setControl(const std::string &label, const std::string &value) {
    PanelAction action;
    action.kind = PanelAction::Kind::Set;
    action.label = label;
    action.value = value;
    return action;
}

inline PanelAction press(const std::string &label) {
    PanelAction action;
    action.kind = PanelAction::Kind::Press;
    action.label = label;
    return action;
}

// A 4 x 4 grid of unit quads in layer 0 (the foreground) and a small cube in layer 1.
inline void groundAndRock(Scene &scene) {
    addQuadGrid(scene, 0, 4, 4, 1.0);
    addCube(scene, 1, 0.1);
}

// Foreground layer 0: a 10 x 10 grid of uneven cells with a "size" weight map (so areas and
// weights differ), nothing selected. Background layer 1: a grid of `cells` x `cells` "Rock" quads
// with a map of every copied kind, some on only part of the points (so a clone's draws differ
// from point to point). Returns the background layer.
inline Layer &groundAndMappedRock(Scene &scene, int cells) {
    Layer &ground = addQuadGrid(scene, 0, 10, 10, 1.0);
    for (Position &p : ground.points) p.x += 0.05 * p.z * p.z;
    VMap &size = ground.vmap(LWVMAP_WGHT, "size", 1);
    for (uint32_t p = 0; p < ground.points.size(); ++p) {
        float w = float(p % 11) / 5.0f - 1.0f;
        size.set(p, &w);
    }
    Layer &rock = addQuadGrid(scene, 1, cells, cells, 0.01, "Rock");
    const struct {
        LWID type;
        const char *name;
        int dimension;
        uint32_t every; // a value on every n-th point
    } maps[] = {{LWVMAP_TXUV, "uv", 2, 1},   {LWVMAP_WGHT, "wet", 1, 2},  {LWVMAP_MORF, "bend", 3, 3},
                {LWVMAP_MORF, "lean", 3, 1}, {LWVMAP_MNVW, "crease", 1, 5}, {LWVMAP_SPOT, "pose", 3, 4}};
    for (const auto &m : maps) rock.vmap(m.type, m.name, m.dimension);
    for (const auto &m : maps) {
        VMap &map = *rock.findVMap(m.type, m.name);
        for (uint32_t p = 0; p < rock.points.size(); p += m.every) {
            float v[3] = {0.001f * float(p), -0.002f * float(p % 7), 0.25f};
            map.set(p, v);
        }
    }
    return rock;
}

inline std::vector<HostMessage> errorsOf(const HostSession &session) {
    std::vector<HostMessage> errors;
    for (const HostMessage &m : session.messages)
        if (m.kind == HostMessage::Kind::Error) errors.push_back(m);
    return errors;
}

// The value a control shows, read as a number in the panel's units.
inline double shownNumber(const PanelView &view, const std::string &label) {
    const PanelControlView *control = view.find(label);
    EXPECT_TRUE(control) << label;
    return control ? std::stod(control->valueText) : 0.0;
}

} // namespace strewel::testing
