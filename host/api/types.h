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
#define FOUR_LETTER_ID(a, b, c, d) \
    ((((LWID)(a)) << 24) | (((LWID)(b)) << 16) | (((LWID)(c)) << 8) | ((LWID)(d)))

/* Polygon types. */
#define LWPOLTYPE_FACE FOUR_LETTER_ID('F', 'A', 'C', 'E')
#define LWPOLTYPE_CURV FOUR_LETTER_ID('C', 'U', 'R', 'V')
#define LWPOLTYPE_PTCH FOUR_LETTER_ID('P', 'T', 'C', 'H')

/* Vertex-map types. */
#define LWVMAP_TXUV FOUR_LETTER_ID('T', 'X', 'U', 'V')
#define LWVMAP_WGHT FOUR_LETTER_ID('W', 'G', 'H', 'T')
#define LWVMAP_MORF FOUR_LETTER_ID('M', 'O', 'R', 'F')
#define LWVMAP_MNVW FOUR_LETTER_ID('M', 'N', 'V', 'W')
#define LWVMAP_SPOT FOUR_LETTER_ID('S', 'P', 'O', 'T')

typedef struct LWPoint_ *LWPntID;
typedef struct LWPolygon_ *LWPolID;

/* The host's global-service lookup: (service name, use mode) -> function table or NULL. */
typedef void *LWGlobalFunc(const char *serviceName, int useMode);

#ifdef __cplusplus
}
#endif

#endif
