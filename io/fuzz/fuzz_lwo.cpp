// libFuzzer target: the LightWave readers, and the writers on whatever they accept.
//
// Besides "no crash, no hang, no out-of-bounds access", one property is checked:
// an object the reader accepts, once written as LWO2 or OBJ, must read back.
#include "io/fuzz/write_every_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    strewel::Scene scene;
    std::string error;
    if (strewel::io::readLwo(data, size, "fuzz.lwo", scene, error)) strewel::io::fuzz::writeEveryFormat(scene);
    return 0;
}
