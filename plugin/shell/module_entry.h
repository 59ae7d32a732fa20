// The entry points the host reaches through the module descriptor.
#pragma once

#include "host/api/meshedit.h"
#include "host/api/module.h"

extern "C" {
void *Startup(void);
void Shutdown(void *token);
int Activate(int version, LWGlobalFunc *global, void *local, void *serverData);
}

// polyScan callback over the foreground: takes a selected polygon that is not a FACE
// off the usable polygon count.
EDError DiscountNonFaces(void *userData, const EDPolygonInfo *info);
