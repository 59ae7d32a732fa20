// Whether the program may use helper threads for work whose result does not depend on them
// (faulting memory in ahead, writing and formatting files). One switch for all of them, so a run
// can be compared with its one-thread form: STREWEL_THREADS=1 keeps everything on one thread;
// any other value, or none, allows helpers.
#pragma once

namespace strewel {

bool helperThreadsAllowed();

} // namespace strewel
