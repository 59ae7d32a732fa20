// The studio's page, script, style and three.js, compiled into the program at build time
// (tools/embed_assets.cpp writes the table). Requests are answered from this table only.
#pragma once

#include <cstddef>
#include <string>

namespace strewel::studio {

struct Asset {
    const char *name; // as requested below the token, e.g. "studio.js"
    const char *mime;
    const char *data;
    size_t size;
};

const Asset *assetsBegin();
const Asset *assetsEnd();

// The asset of exactly this name, or null.
const Asset *findAsset(const std::string &name);

} // namespace strewel::studio
