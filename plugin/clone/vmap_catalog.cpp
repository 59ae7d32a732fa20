// The names of the object's vertex maps of one type, in the host's index
// order. The texts stay the host's: they are valid for the whole run, so the
// list holds the host's pointers and never frees them.
#include "plugin/clone/vmap_catalog.h"

VMapCatalog vmapCatalog;

VMapNameList buildVMapNameList(const LWObjectFuncs *objects, LWID type) {
    VMapNameList list;
    if (!objects) return list;
    int count = objects->numVMaps(type);
    for (int i = 0; i < count; ++i) list.names.push_back(objects->vmapName(type, i));
    return list;
}

void freeVMapNameList(VMapNameList &list) { std::vector<const char *>().swap(list.names); }
