// Names of the object's vertex maps of the five copied types, listed once per run.
#pragma once

#include "host/api/services.h"

#include <vector>

struct VMapNameList {
    std::vector<const char *> names; // the host's texts, in the host's order; never freed here
};

struct VMapCatalog {
    VMapNameList txuv, wght, morf, mnvw, spot;
};

extern VMapCatalog vmapCatalog;

VMapNameList buildVMapNameList(const LWObjectFuncs *objects, LWID type);
void freeVMapNameList(VMapNameList &list);
