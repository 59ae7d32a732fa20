/* The mesh-edit interface: what a "MeshDataEdit" command sees of the mesh.
 *
 * A command gets a MeshEditBegin function as its activation's local data.
 * Calling it opens one edit of the current object and gives a MeshEditOp:
 * a state handle plus a table of operations that all take that state first.
 * The edit ends with `done`; an error code of 0 keeps the changes, any other
 * code throws them away and leaves the object as it was before the edit.
 */
#ifndef STREWEL_HOST_API_MESHEDIT_H
#define STREWEL_HOST_API_MESHEDIT_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EDState_ *EDStateRef;
typedef int EDError;

#define EDERR_NONE 0
#define EDERR_NOMEMORY 1
#define EDERR_USERABORT 4
#define EDERR_BADARGS 5

/* Layer selectors for counts and scans. */
typedef int EltOpLayer;
#define OPLYR_PRIMARY 0 /* the first foreground layer */
#define OPLYR_FG 1
#define OPLYR_BG 2

/* Count modes. */
#define EDCOUNT_ALL 0
#define EDCOUNT_SELECT 1

/* Flag bits of EDPointInfo and EDPolygonInfo: selected, and for a curve whether its first or
 * last point only steers the curve's shape (the object file's curve flags). */
#define EDDF_SELECT 0x0001
#define EDPF_CCEND 0x0004
#define EDPF_CCSTART 0x0008

/* Mesh-edit begin selection mode: the user's selection, the one the command asks for. */
#define OPSEL_USER 1

typedef struct EDPointInfo {
    LWPntID pnt;
    void *userData;
    int layer;
    int flags;
    double position[3];
    /* Value of this point in the map chosen by pointVSet, or NULL when it has none. */
    const float *vmapVec;
} EDPointInfo;

typedef struct EDPolygonInfo {
    LWPolID pol;
    void *userData;
    int layer;
    int flags;
    int numPnts;
    const LWPntID *points;
    const char *surface;
    LWID type;
} EDPolygonInfo;

typedef EDError EDPointScanFunc(void *userData, const EDPointInfo *info);
typedef EDError EDPolyScanFunc(void *userData, const EDPolygonInfo *info);

typedef struct MeshEditOp {
    EDStateRef state;
    int layerNum;

    void (*done)(EDStateRef, EDError, int selm);
    int (*pointCount)(EDStateRef, EltOpLayer, int mode);
    int (*polyCount)(EDStateRef, EltOpLayer, int mode);
    EDError (*pointScan)(EDStateRef, EDPointScanFunc *, void *userData, EltOpLayer);
    EDError (*polyScan)(EDStateRef, EDPolyScanFunc *, void *userData, EltOpLayer);
    EDPointInfo *(*pointInfo)(EDStateRef, LWPntID);
    EDPolygonInfo *(*polyInfo)(EDStateRef, LWPolID);
    int (*polyNormal)(EDStateRef, LWPolID, double normal[3]);
    LWPntID (*addPoint)(EDStateRef, const double *xyz);
    LWPolID (*addPoly)(EDStateRef, LWID type, LWPolID templ, const char *surface, int numPnts,
                       const LWPntID *points);
    EDError (*pntVMap)(EDStateRef, LWPntID, LWID type, const char *name, int dim,
                       const float *values);
    void *(*pointVSet)(EDStateRef, void *vmapId, LWID type, const char *name);
    int (*pointVGet)(EDStateRef, LWPntID, float *values);
} MeshEditOp;

/* (point user-data size, polygon user-data size, selection mode) -> edit, or NULL. */
typedef MeshEditOp *MeshEditBegin(int pointBufferSize, int polyBufferSize, int selectionMode);

#ifdef __cplusplus
}
#endif

#endif
