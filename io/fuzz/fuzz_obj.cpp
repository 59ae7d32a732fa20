// libFuzzer target: the OBJ reader, and the writers on whatever it accepts.
//
// Besides "no crash, no hang, no out-of-bounds access", one property is checked:
// text the reader accepts, once written as LWO2 or OBJ, must read back.
#include "io/fuzz/write_every_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    strewel::Scene scene;
    std::string error;
    if (strewel::io::readObj(reinterpret_cast<const char *>(data), size, "fuzz.obj", scene, error))
        strewel::io::fuzz::writeEveryFormat(scene);
    return 0;
}
