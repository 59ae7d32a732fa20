// Recognising a LightWave object by its form type and handing it to the reader for that form.
#include "io/lwo/lwo.h"

namespace strewel::io {

using namespace lwo;

// Checks the twelve-byte FORM header, then lets the form type choose the reader: LWO2 and LWO3
// share one, LWOB and LWLO the other. The size test comes first, so the subtraction of 8 cannot
// wrap. Readers get the end of the FORM, not of the file: a FORM size of 100 ends at 108, and
// bytes after that are ignored.
bool readLwo(const uint8_t *data, size_t size, const std::string &name, Scene &scene, std::string &error) {
    return readGuarded(name, scene, error, [&] {
        ByteCursor head(data, 0, size, "");
        if (size < 12 || head.u4() != id4("FORM"))
            fail("", 0, size == 0 ? "empty file, not an IFF FORM file" : "not an IFF FORM file");
        uint32_t formSize = head.u4();
        uint32_t formType = head.u4();
        if (formSize < 4) fail("FORM header", 4, "FORM size " + std::to_string(formSize) + " is too small");
        if (formSize > size - 8)
            fail("FORM header", 4,
                 "truncated file: the FORM needs " + std::to_string(uint64_t(formSize) + 8) + " bytes, the file has " +
                     std::to_string(size));
        size_t formEnd = 8 + size_t(formSize);
        if (formType == id4("LWO2") || formType == id4("LWO3"))
            readLwo2Chunks(data, formEnd, formType, scene);
        else if (formType == id4("LWOB") || formType == id4("LWLO"))
            readLwobChunks(data, formEnd, formType, scene);
        else
            fail("FORM header", 8, "unsupported LightWave form type '" + idText(formType) + "'");
    });
}

} // namespace strewel::io
