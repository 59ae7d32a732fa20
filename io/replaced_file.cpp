/*
 * Evicts a file's cached pages on a helper thread and later hands its last close to another. The
 * helper sets old_, which is read only after await() has ended that job, so it needs no lock.
 */
#include "io/replaced_file.h"

#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace strewel::io {

namespace {

// One close at a time: a new one first waits for the one before.
class LateCloses {
public:
    void close(int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.reset();
        pending_.emplace();
        pending_->submit([fd] { ::close(fd); });
    }

private:
    std::mutex mutex_;
    std::optional<WorkerBehind> pending_; // finishes its close as the program ends
};

LateCloses &lateCloses() {
    static LateCloses closes;
    return closes;
}

} // namespace

ReplacedFile::~ReplacedFile() {
    await();
    if (old_ >= 0) ::close(old_);
}

void ReplacedFile::evict(const std::string &path) {
    struct stat target;
    if (::lstat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return;
    evicting_.emplace();
    if (!evicting_->helped()) return evicting_.reset();
    evicting_->submit([this, path] {
        // The path may have changed since lstat: O_NOFOLLOW refuses a symbolic link, and
        // O_NONBLOCK keeps a FIFO from blocking the open.
        int old = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (old < 0) return;
        ::posix_fadvise(old, 0, 0, POSIX_FADV_DONTNEED);
        old_ = old;
    });
}

void ReplacedFile::await() { evicting_.reset(); }

void ReplacedFile::letGo() {
    await();
    if (old_ >= 0) lateCloses().close(old_);
    // Keeps the destructor from closing the descriptor again, when its number may belong to
    // another file.
    old_ = -1;
}

} // namespace strewel::io
