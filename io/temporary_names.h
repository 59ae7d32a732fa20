// The names of the temporary files outputs are written under, and the tidying of the ones a
// run that was killed left behind.
#pragma once

#include <string>

namespace strewel::io {

// mkstemp's pattern for a temporary of `dir`/`base` made by this process:
// "<dir>/.<base>.tmp-<pid>-XXXXXX". The name says whose output it is and which process made it.
std::string temporaryPattern(const std::string &dir, const std::string &base);

// Removes from `dir` the temporaries of `base` that a run of ours left behind: names of the
// pattern above, regular files of this user, last changed before this process started, made by a
// process that no longer runs. Anything else, however similar its name, is left alone.
void removeStaleTemporaries(const std::string &dir, const std::string &base);

} // namespace strewel::io
