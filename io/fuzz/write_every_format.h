// What the fuzz targets check of an object a reader accepted: every writer encodes it without
// crashing, and what each writer encodes, its format's reader reads back.
#pragma once

#include "io/gltf/glb.h"
#include "io/gltf/gltf.h"
#include "io/lwo/lwo.h"
#include "io/obj/obj.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace strewel::io::fuzz {

[[noreturn]] inline void doesNotReadBack(const char *format, const std::string &error) {
    std::fprintf(stderr, "a written %s object does not read back: %s\n", format, error.c_str());
    std::abort();
}

inline void writeEveryFormat(const Scene &scene) {
    std::string error;
    std::vector<uint8_t> lwo, glb;
    std::string obj;
    if (encodeLwo2(scene, lwo, error)) {
        Scene again;
        if (!readLwo(lwo.data(), lwo.size(), "rewritten.lwo", again, error)) doesNotReadBack("LWO2", error);
    }
    if (encodeObj(scene, obj, error)) {
        Scene again;
        if (!readObj(obj.data(), obj.size(), "rewritten.obj", again, error)) doesNotReadBack("OBJ", error);
    }
    if (encodeGlb(scene, glb, error)) {
        Scene again;
        if (!readGltf(glb.data(), glb.size(), true, "rewritten.glb", again, error)) doesNotReadBack("glb", error);
    }
}

} // namespace strewel::io::fuzz
