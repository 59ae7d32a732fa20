// libFuzzer target: the OBJ reader, and the writers on whatever it accepts.
//
// Besides "no crash, no hang, no out-of-bounds access", one property is checked:
// text the reader accepts, written back as OBJ, must read back.
#include "io/gltf/glb.h"
#include "io/lwo/lwo.h"
#include "io/obj/obj.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    strewel::Scene scene;
    std::string error;
    if (!strewel::io::readObj(reinterpret_cast<const char *>(data), size, "fuzz.obj", scene, error)) return 0;
    std::string obj;
    std::vector<uint8_t> lwo, glb;
    if (strewel::io::encodeObj(scene, obj, error)) {
        strewel::Scene again;
        if (!strewel::io::readObj(obj.data(), obj.size(), "rewritten.obj", again, error)) {
            std::fprintf(stderr, "written text does not read back: %s\n", error.c_str());
            std::abort();
        }
    }
    strewel::io::encodeLwo2(scene, lwo, error);
    strewel::io::encodeGlb(scene, glb, error);
    return 0;
}
