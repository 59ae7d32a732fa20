// libFuzzer target: the glTF reader (binary when the input starts as a glb does, JSON text
// otherwise), and the writers on whatever it accepts.
//
// The input is named as a file in a folder that does not exist, so a buffer naming a file finds
// none. Besides "no crash, no hang, no out-of-bounds access", one property is checked: what the
// reader accepts, once written as LWO2, OBJ or glb, must read back.
#include "io/fuzz/write_every_format.h"
#include "io/gltf/gltf.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    strewel::Scene scene;
    std::string error;
    bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    if (strewel::io::readGltf(data, size, binary, "/no-such-folder/fuzz.gltf", scene, error))
        strewel::io::fuzz::writeEveryFormat(scene);
    return 0;
}
