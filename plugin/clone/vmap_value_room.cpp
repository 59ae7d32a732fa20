// vmapValueRoom: how many floats one point's value may take in any copied map.
//
// The host fills a read value with as many floats as the map holds, which for
// the five copied types is normally 2, 1, 3, 1 and 3. A damaged object file can
// declare any dimension for a map of a known type, so the read buffer is sized
// from what the host lists, never from the type alone; the copy still writes
// the type's own count.
#include "plugin/clone/vmap_value_room.h"

#include <algorithm>

size_t vmapValueRoom(const LWObjectFuncs *objects) {
    int room = 3;
    if (!objects || !objects->numVMaps || !objects->vmapDim) return size_t(room);
    for (LWID type : {LWVMAP_TXUV, LWVMAP_WGHT, LWVMAP_MORF, LWVMAP_MNVW, LWVMAP_SPOT}) {
        int count = objects->numVMaps(type);
        for (int i = 0; i < count; ++i) room = std::max(room, objects->vmapDim(type, i));
    }
    return size_t(room);
}
