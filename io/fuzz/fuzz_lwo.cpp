// libFuzzer target: the LightWave readers, and the writers on whatever they accept.
//
// Besides "no crash, no hang, no out-of-bounds access", one property is checked:
// an object the reader accepts and the LWO2 writer encodes must read back.
#include "io/gltf/glb.h"
#include "io/lwo/lwo.h"
#include "io/obj/obj.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    strewel::Scene scene;
    std::string error;
    if (!strewel::io::readLwo(data, size, "fuzz.lwo", scene, error)) return 0;
    std::vector<uint8_t> lwo, glb;
    std::string obj;
    if (strewel::io::encodeLwo2(scene, lwo, error)) {
        strewel::Scene again;
        if (!strewel::io::readLwo(lwo.data(), lwo.size(), "rewritten.lwo", again, error)) {
            std::fprintf(stderr, "a written object does not read back: %s\n", error.c_str());
            std::abort();
        }
    }
    strewel::io::encodeObj(scene, obj, error);
    strewel::io::encodeGlb(scene, glb, error);
    return 0;
}
