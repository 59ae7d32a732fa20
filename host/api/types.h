/* Basic types shared by the host and its plug-ins.
 *
 * Everything here is plain C so that a plug-in can be written in C or C++.
 * Identifiers that the host hands out (points, polygons, panels, monitors)
 * are opaque pointer-sized handles: the plug-in stores and compares them,
 * it never looks inside.
 */
#ifndef STREWEL_HOST_API_TYPES_H
#define STREWEL_HOST_API_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A four-letter identifier packed big-endian: the first letter in the top byte. */
typedef uint32_t LWID;
#define LWID_(a, b, c, d) \
    ((((LWID)(a)) << 24) | (((LWID)(b)) << 16) | (((LWID)(c)) << 8) | ((LWID)(d)))

/* Polygon types. */
#define LWPOLTYPE_FACE LWID_('F', 'A', 'C', 'E')
#define LWPOLTYPE_CURV LWID_('C', 'U', 'R', 'V')
#define LWPOLTYPE_PTCH LWID_('P', 'T', 'C', 'H')

/* Vertex-map types. */
#define LWVMAP_TXUV LWID_('T', 'X', 'U', 'V')
#define LWVMAP_WGHT LWID_('W', 'G', 'H', 'T')
#define LWVMAP_MORF LWID_('M', 'O', 'R', 'F')
#define LWVMAP_MNVW LWID_('M', 'N', 'V', 'W')
#define LWVMAP_SPOT LWID_('S', 'P', 'O', 'T')

typedef struct LWPoint_ *LWPntID;
typedef struct LWPolygon_ *LWPolID;

/* The host's global-service lookup: (service name, use mode) -> function table or NULL. */
typedef void *LWGlobalFunc(const char *serviceName, int useMode);

#ifdef __cplusplus
}
#endif

#endif
