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

// The deepest a request body may nest: the API's bodies are an object of lists of names (two
// levels). A deeper body is refused before it is parsed, as parsing, copying or freeing a parsed
// value recurses once a level and a deep enough body would run out of stack.
const int kMaxBodyNesting = 8;

// Whether `text`, read as JSON, opens more than `limit` arrays or objects inside one another.
// Brackets inside strings do not count; the text need not be valid JSON.
inline bool nestsDeeperThan(const std::string &text, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The page's names for the studio's phases, in the order of StudioController::Phase.
inline const char *phaseName(int phase) {
    static const char *const names[] = {"idle", "panel", "running", "busy"};
    return names[phase];
}

} // namespace strewel::studio
