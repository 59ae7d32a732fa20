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
