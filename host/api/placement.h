/* "Strewel Placement": an optional global service through which a host asks for another way of
 * placing the clones than the command's own, and hears how that placement went.
 *
 * A host without the service gets exactly the command it always got (PLACEMENT_CLASSIC). A host
 * with it names the kind once per run, before placement; with PLACEMENT_EVEN the clones are
 * spread by area over every target polygon, each candidate and each clone drawing from its own
 * stream keyed by the Random Seed and its number, and the host is told, after placement, what the
 * placement achieved. */
#ifndef STREWEL_HOST_API_PLACEMENT_H
#define STREWEL_HOST_API_PLACEMENT_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define STREWEL_PLACEMENT_GLOBAL "Strewel Placement"

#define PLACEMENT_CLASSIC 0
#define PLACEMENT_EVEN 1

typedef struct StrewelPlacementSummary {
    int32_t kind;              /* the placement that ran */
    int32_t clonesAsked;       /* the panel's Number of Clones */
    int32_t clonesPlaced;      /* fewer than asked only when an absolute distance leaves no room */
    double spacingAsked;       /* Distribution x sqrt(area / count), or the absolute distance */
    double spacingKept;        /* the spacing every clone was tested at, at least (0: none) */
    double smallestDistance;   /* between two placed clones, measured; 0 with fewer than two */
    int64_t candidatesDrawn;   /* points drawn on the target polygons */
    int64_t rejectedTooClose;  /* candidates closer to a placed clone than the spacing */
    int64_t rejectedNoWeight;  /* polygons left out: a density weight of nothing */
} StrewelPlacementSummary;

typedef struct StrewelPlacementFuncs {
    /* PLACEMENT_CLASSIC or PLACEMENT_EVEN; asked once per run. */
    int (*kind)(void);
    /* Above 0: never two clones closer than this, and as many clones as fit up to the count.
     * 0: the spacing follows from the count. Asked once per run, with PLACEMENT_EVEN only. */
    double (*minDistance)(void);
    /* Hears, after placement, what an even placement achieved. */
    void (*summary)(const StrewelPlacementSummary *summary);
    /* How many threads in all an even placement may use to draw its candidates (1: only the
     * host's thread); its result is the same for any number. Asked once per run. */
    int (*threads)(void);
} StrewelPlacementFuncs;

#ifdef __cplusplus
}
#endif

#endif
