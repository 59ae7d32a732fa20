/* "Strewel Clone Sink": an optional global service through which a host learns where each clone
 * stands and how it is turned and sized, so that it can keep clones as instances (one copy of the
 * source geometry and a transform per clone) instead of, or beside, the copied geometry.
 *
 * A host without the service gets exactly the geometry it always got. A host with it is told,
 * clone by clone in the order the clones are built, the clone's record; then once, after the last
 * clone, the run's summary. In CLONESINK_INSTANCES mode the command adds no geometry for a clone
 * whose record says it is instanceable, unless the host asks for it: the record is then the whole
 * clone. Leaving a clone out draws no different random numbers, so the other clones stay the same. */
#ifndef STREWEL_HOST_API_CLONESINK_H
#define STREWEL_HOST_API_CLONESINK_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define STREWEL_CLONESINK_GLOBAL "Strewel Clone Sink"

/* What the host wants for an instanceable clone. */
#define CLONESINK_BOTH 0      /* the geometry as always, and the record */
#define CLONESINK_INSTANCES 1 /* the record only */

typedef struct StrewelCloneRecord {
    int32_t index;        /* 0 for the first clone built, then 1, 2, ... */
    LWPolID polygon;      /* the foreground polygon the clone stands on */
    int32_t targetIndex;  /* that polygon's place among the polygons the run could stand clones on */
    double position[3];   /* where the clone's origin goes */
    /* The whole clone transform, row by row: a source point p becomes
     *   p'[r] = matrix[r][0] * p[0] + matrix[r][1] * p[1] + matrix[r][2] * p[2] + matrix[r][3].
     * The fourth column is the position. Morph offsets take the first three columns only. */
    double matrix[3][4];
    /* Non-zero when the clone's geometry is exactly the source's points through `matrix` (and
     * the source's vertex maps as they are, morph offsets turned by the matrix): no jitter moves
     * points one by one and morph maps keep the source's names. Otherwise the clone is always
     * built as geometry, whatever the mode. */
    int32_t instanceable;
} StrewelCloneRecord;

typedef struct StrewelRunSummary {
    int32_t clonesAsked;         /* the panel's Number of Clones */
    int32_t clonesPlaced;
    int32_t instancesReported;   /* records with instanceable set */
    int32_t clonesBuilt;         /* clones built as geometry (in "both" mode, every clone) */
    double baseSpacing;          /* the distance asked between clones before any relaxing */
    /* The smallest distance that a clone was accepted at after relaxing; a clone taken without a
     * test (every try failed) does not count. 0 when no clone was accepted at a distance. */
    double finalSpacing;
    int32_t clonesTakenUntested; /* clones placed after their last try failed */
    int32_t polygonsRejectedBySlope;     /* selected faces the slope limits left out */
    int64_t candidatesRejectedByDensity; /* candidates the density map turned away */
    int64_t candidatesRejectedBySpacing; /* candidates too close to a clone already placed */
} StrewelRunSummary;

typedef struct StrewelCloneSinkFuncs {
    /* CLONESINK_BOTH or CLONESINK_INSTANCES; asked once per run, before the first clone. */
    int (*mode)(void);
    /* Hears one clone. The answer matters only for an instanceable clone in CLONESINK_INSTANCES
     * mode: non-zero asks for its geometry after all (a transform the host cannot hold as an
     * instance, say), 0 leaves it to the record. */
    int (*clone)(const StrewelCloneRecord *record);
    void (*summary)(const StrewelRunSummary *summary);
} StrewelCloneSinkFuncs;

#ifdef __cplusplus
}
#endif

#endif
