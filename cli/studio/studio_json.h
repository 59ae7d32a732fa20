// What the studio's HTTP side and its state share: JSON replies and the names the page reads.
#pragma once

#include "cli/studio/http_types.h"

#include <nlohmann/json.hpp>

namespace strewel::studio {

inline HttpReply jsonReply(int status, const nlohmann::json &body) {
    HttpReply r;
    r.status = status;
    r.contentType = "application/json";
    r.body = body.dump();
    return r;
}

// {"ok": false, "error": why}: the page shows `error` as a message.
inline HttpReply refused(int status, const std::string &why) {
    return jsonReply(status, {{"ok", false}, {"error", why}});
}

// The page's names for the studio's phases, in the order of StudioController::Phase.
inline const char *phaseName(int phase) {
    static const char *const names[] = {"idle", "panel", "running", "busy"};
    return names[phase];
}

} // namespace strewel::studio
