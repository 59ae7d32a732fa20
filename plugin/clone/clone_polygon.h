// Builds one background polygon into the current clone.
#pragma once

#include "host/api/meshedit.h"

// polyScan callback over the background; user data is the run's CloneSettings.
EDError clonePolygon(void *userData, const EDPolygonInfo *info);
