/* "Strewel Run Control": an optional global service through which a host that has given a run up
 * (its edit will be undone whatever the command does) lets the command stop where it stands
 * instead of finishing work nobody will see: a preview made worthless by a newer value, say.
 *
 * A host without the service gets exactly the run it always got: the command places and builds
 * every clone. A host with it gets the same run, to the last random number, until `abandoned`
 * gives non-zero; the command then ends its edit with EDERR_USERABORT as soon as it can, within a
 * few thousand of placement's tries or the next clone built, without a message. */
#ifndef STREWEL_HOST_API_RUNCONTROL_H
#define STREWEL_HOST_API_RUNCONTROL_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define STREWEL_RUNCONTROL_GLOBAL "Strewel Run Control"

typedef struct StrewelRunControlFuncs {
    /* Non-zero once the host has given the run up. Cheap; asked from the command's thread. */
    int (*abandoned)(void);
} StrewelRunControlFuncs;

#ifdef __cplusplus
}
#endif

#endif
