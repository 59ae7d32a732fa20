// The file an atomic write replaces, let go of beside the run instead of at its end.
//
// The rename that puts the new file in place drops the file it replaces, and with it every page
// of that file the system still caches: for an output of gigabytes written by the run before,
// a good part of a second on the writing thread at the very end. evict() asks the system to
// forget the old file's cached pages (they are on the disk; the file itself stays as it is
// until the rename) on a helper thread while the new file is written, which leaves the rename
// less to do. The old file is kept open until after the rename: the last close of a file that
// has lost its name deletes it, which waits for the file system to free (and, where it is
// mounted so, to discard) every block of it, up to seconds for gigabytes. letGo() hands that
// last close to a helper thread, so the wait runs beside the rest of the run; the program waits
// for the last such close as it ends. Without helper threads none of this is done.
#pragma once

#include "host/runtime/worker_behind.h"

#include <optional>
#include <string>

namespace strewel::io {

class ReplacedFile {
public:
    ReplacedFile() = default;
    ~ReplacedFile(); // closes the old file here if it was not let go
    ReplacedFile(const ReplacedFile &) = delete;
    ReplacedFile &operator=(const ReplacedFile &) = delete;

    // Starts evicting the regular file at `path` (never what a symbolic link there points to).
    void evict(const std::string &path);
    // Returns once the eviction is over (before the rename).
    void await();
    // After the rename: the old file's last close goes to a helper thread.
    void letGo();

private:
    std::optional<WorkerBehind> evicting_;
    int old_ = -1;
};

} // namespace strewel::io
