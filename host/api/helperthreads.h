/* "Strewel Helper Threads": an optional global service through which a host lends a command its
 * helper threads, so that every thread the command works on is one the host started and governs
 * (its switch for helper threads, its limits, its tools for watching them).
 *
 * A host without the service gets exactly the command it always got: the command only ever works
 * on more than its own thread where another service of the host has offered more threads
 * ("Strewel Placement" and "Strewel Parallel Build" say how many), and without this one it starts
 * those threads itself. A host with it is asked for each of them; a start it refuses leaves the
 * command to do that work on the threads it has, at the latest on its own thread, with the same
 * result: the command hands helpers only work whose result does not depend on who does it.
 *
 * Why a service of its own rather than entries of those two: how many threads a piece of work may
 * use is that service's word about its own work, while a thread to run it on is the same thing
 * for all of them, and the command starts the threads of both through one place. The count stays
 * with the work; the threads come from here.
 *
 * Threads: start and join are called from the command's threads; each thread started is joined
 * exactly once, by the command, before the command's activation returns. */
#ifndef STREWEL_HOST_API_HELPERTHREADS_H
#define STREWEL_HOST_API_HELPERTHREADS_H

#ifdef __cplusplus
extern "C" {
#endif

#define STREWEL_HELPERTHREADS_GLOBAL "Strewel Helper Threads"

typedef struct st_StrewelHelperThread *StrewelHelperThreadID;

typedef struct StrewelHelperThreadsFuncs {
    /* Runs body(data) on a helper thread of the host, or gives NULL when the host starts none now
     * (helpers not allowed, the system gives no thread): the command then does the work itself. */
    StrewelHelperThreadID (*start)(void (*body)(void *data), void *data);
    /* Waits until the thread's body has returned, and ends the thread's handle. */
    void (*join)(StrewelHelperThreadID thread);
} StrewelHelperThreadsFuncs;

#ifdef __cplusplus
}
#endif

#endif
