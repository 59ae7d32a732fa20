/* "Strewel Parallel Build": an optional global service through which a host lets a command build
 * its additions on several threads at once, with the same result as building them one by one on
 * its own thread.
 *
 * A host without the service gets exactly the edit it always got: every addition goes through the
 * edit's own MeshEditOp, on the command's thread. A host with it hands out lanes of the open edit.
 * A lane is a MeshEditOp table of its own: its reads see the mesh as the edit does, and its
 * additions (points, polygons, vertex-map values) are held in the lane instead of the mesh. Joining
 * a lane adds what it holds to the edit exactly as if each of its operations had been made on the
 * edit itself, in the order it was made on the lane, and empties the lane for more. So a command
 * that fills lane 0 with the first clones, lane 1 with the next and so on, and joins them in that
 * order, builds what it would have built alone, whichever thread filled which lane and when.
 *
 * Threads: between laneOpen and laneClose, each lane's operations may be called from a thread of
 * the command's own, one thread a lane at a time, several lanes at once. The service's calls are
 * made on the command's thread. While any lane is being filled, the command makes no call of the
 * edit's own table, and of the service's only laneJoin, of lanes not being filled: so the join
 * of some lanes can run beside the filling of others.
 *
 * What a lane does not do: its point ids name the lane's own points until the lane is joined (it
 * numbers its points afresh after), and only that lane's addPoly and pntVMap take them (its reads
 * do not see its own additions); its polyNormal, pointScan and done do nothing (pointScan answers
 * EDERR_BADARGS). A write whose number of values differs from the map's
 * is refused when the lane is joined, as the edit's pntVMap refuses it (the lane's pntVMap answers
 * EDERR_NONE). A lane that runs out of memory, or a join that does, fails the whole edit as an
 * addition of the edit that runs out of memory does: the edit then applies nothing more and ends
 * as failed. */
#ifndef STREWEL_HOST_API_PARALLELBUILD_H
#define STREWEL_HOST_API_PARALLELBUILD_H

#include "meshedit.h"

#ifdef __cplusplus
extern "C" {
#endif

#define STREWEL_PARALLELBUILD_GLOBAL "Strewel Parallel Build"

typedef struct StrewelParallelBuildFuncs {
    /* How many threads in all the command may fill lanes on (1: only the host's thread); the
     * result is the same for any number. Asked once per run. */
    int (*threads)(void);
    /* A new lane of the open edit `edit`, or NULL when the host cannot give one for this edit
     * (the command then adds through the edit itself). */
    MeshEditOp *(*laneOpen)(EDStateRef edit);
    /* Adds what the lane holds to its edit and empties it. EDERR_NONE, or the code the edit now
     * ends with (EDERR_NOMEMORY, EDERR_USERABORT) when nothing could be added. */
    EDError (*laneJoin)(MeshEditOp *lane);
    /* Ends a lane, throwing away anything not joined; the table is not to be used after (the
     * host may hand it out again for a later lane). */
    void (*laneClose)(MeshEditOp *lane);
} StrewelParallelBuildFuncs;

#ifdef __cplusplus
}
#endif

#endif
