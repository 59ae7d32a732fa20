/*
 * Reads the helper-thread switch from the environment afresh on each call.
 */
#include "host/scene/helper_threads.h"

#include <cstdlib>
#include <cstring>

namespace strewel {

bool helperThreadsAllowed() {
    const char *threads = std::getenv("STREWEL_THREADS");
    // Compared as text, so "01" still allows helpers.
    return !(threads && std::strcmp(threads, "1") == 0);
}

} // namespace strewel
