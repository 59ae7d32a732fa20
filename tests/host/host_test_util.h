// Helpers shared by the host's tests.
#pragma once

#include "host/session/host_session.h"

#include <cstdio>
#include <string>
#include <vector>

namespace strewel::testing {

// Every stored fact of a scene as text, floats as exact hex, so that two scenes compare equal
// exactly when their contents are bit for bit the same.
inline std::string dumpScene(const Scene &scene) {
    std::string out;
    char buf[128];
    auto add = [&](const char *fmt, auto... args) {
        std::snprintf(buf, sizeof buf, fmt, args...);
        out += buf;
    };
    for (const std::string &tag : scene.tags) out += "tag " + tag + "\n";
    for (const Layer &l : scene.layers) {
        add("layer %d %s\n", l.number, l.name.c_str());
        for (const Position &p : l.points) add(" p %a %a %a\n", p.x, p.y, p.z);
        for (const Polygon &poly : l.polygons) {
            add(" poly %08x %u sel%d s%d p%d:", poly.type, unsigned(poly.flags), int(poly.selected), poly.surface,
                poly.part);
            for (uint32_t k = 0; k < poly.pointCount; ++k) add(" %u", l.pointsOf(poly)[k]);
            out += "\n";
        }
        for (const PolyTagMap &t : l.otherTags) {
            add(" ptag %08x:", t.type);
            for (int32_t v : t.valueOf) add(" %d", v);
            out += "\n";
        }
        for (const VMap &m : l.vmaps) {
            add(" vmap %08x %s %d\n", m.type, m.name.c_str(), m.dimension);
            for (size_t e = 0; e < m.entryCount(); ++e) {
                add("  %u:", m.entryPoint(e));
                for (int d = 0; d < m.dimension; ++d) add(" %a", double(m.entryValues(e)[d]));
                out += "\n";
            }
        }
    }
    return out;
}

// Opens an edit on a session made current, as a command's activation would.
inline MeshEditOp *beginOn(HostSession &host) {
    host.makeCurrent();
    return HostSession::beginEdit(0, 0, OPSEL_USER);
}

inline const void *service(HostSession &host, const char *name) {
    host.makeCurrent();
    return HostSession::globalLookup(name, GLOBALSERVICE_ROLE_NONE);
}

} // namespace strewel::testing
