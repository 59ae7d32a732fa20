// LightWave object files: the IFF forms LWO2, LWO3 (read), LWOB and LWLO (read), LWO2 (write).
#pragma once

#include "host/scene/scene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace strewel::io {

// Reads a LightWave object held in memory. The form type at offset 8 decides how;
// `name` is only used in messages. On failure `scene` is left empty.
bool readLwo(const uint8_t *data, size_t size, const std::string &name, Scene &scene, std::string &error);

// Encodes the scene as an LWO2 object.
bool encodeLwo2(const Scene &scene, std::vector<uint8_t> &out, std::string &error);

namespace lwo {
// The two reader halves behind readLwo; each throws ReadError on a damaged file.
// `formEnd` is the offset just past the FORM's contents.
void readLwo2Chunks(const uint8_t *data, size_t formEnd, uint32_t formType, Scene &scene);
void readLwobChunks(const uint8_t *data, size_t formEnd, uint32_t formType, Scene &scene);

// One top-level chunk: where its data starts and ends, and where the next chunk begins.
struct ChunkSpan {
    uint32_t id = 0;
    size_t header = 0;
    size_t begin = 0;
    size_t end = 0;
    size_t next = 0;
};
// Walks the top-level chunks from offset 12 up to formEnd, calling `visit` for each.
// A chunk that runs past the FORM, or a header cut short, is an error.
template <class Visit> void forEachChunk(const uint8_t *data, size_t formEnd, Visit visit);
} // namespace lwo

} // namespace strewel::io

#include "io/lwo/lwo_chunks.inl"
