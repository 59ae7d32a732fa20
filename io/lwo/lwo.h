// LightWave object files: the IFF forms LWO2, LWO3 (read), LWOB and LWLO (read), LWO2 (write).
#pragma once

#include "host/scene/scene.h"
#include "io/write_progress.h"

#include <cstdint>
#include <string>
#include <vector>

namespace strewel::io {

// Reads a LightWave object held in memory. The form type at offset 8 decides how;
// `name` is only used in messages. On failure `scene` is left empty.
bool readLwo(const uint8_t *data, size_t size, const std::string &name, Scene &scene, std::string &error);

// Encodes the scene as an LWO2 object.
bool encodeLwo2(const Scene &scene, std::vector<uint8_t> &out, std::string &error);
// Writes the scene as an LWO2 object file, streamed through a temporary file that replaces
// `path` only when complete; `error` then names the file.
// `progress`, when given, counts the points and polygons written.
bool writeLwo2File(const Scene &scene, const std::string &path, std::string &error, WriteProgress *progress = nullptr);

// Checks everything encodeLwo2 checks (index widths, vertex counts, tag indexes, finite values)
// without encoding, so a run can be refused before it builds what could not be written.
bool lwo2Writable(const Scene &scene, std::string &error);

// Point and polygon indexes are VX: at most 24 bits. Polygon indexes restart at every POLS, but
// all polygons of one type go into one POLS, so a layer is held to the limit as a whole.
constexpr uint64_t kLwoMaxLayerPoints = uint64_t(1) << 24;
constexpr uint64_t kLwoMaxLayerPolygons = uint64_t(1) << 24;
// Empty when a layer of this many points and polygons can be indexed; otherwise what overflows
// ("16,777,217 polygons, more than the 16,777,216 an LWO layer can index").
std::string lwoLayerOverflow(uint64_t points, uint64_t polygons);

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
