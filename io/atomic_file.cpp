// A rename within one directory is atomic on POSIX file systems, so writing
// the new contents under a temporary name in the target's directory and
// renaming it last means a crash or a full disk never leaves a half-written
// object where the old one was.
#include "io/atomic_file.h"
#include "host/runtime/worker_behind.h"
#include "host/scene/huge_pages.h"
#include "io/release_behind.h"
#include "io/temporary_names.h"
#include "io/unfinished_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace strewel::io {

namespace {

std::string reason() { return std::strerror(errno); }

mode_t creationMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, const uint8_t *p, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

thread_local bool keepExisting = false;

// The buffer through which append copies what the kernel does not, and the most the kernel is
// asked to copy at once.
constexpr size_t kAppendBuffer = size_t(256) << 10;
constexpr size_t kAppendStep = size_t(8) << 20;

// Renames without replacing: the kernel's no-replace rename where the file system has it, else
// a hard link (which fails on an existing name) and the temporary name's removal. Either way
// the check and the move are one step, so nothing that appears in between is lost.
bool renameKeepingExisting(const std::string &from, const std::string &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// The last close of a file that has lost its name deletes it, which waits for the file system
// to free (and, where it is mounted so, to discard) every block of it: for a file of gigabytes,
// up to seconds of waiting and no work. A replaced file's last reference is let go on a helper
// thread, so the wait runs beside the rest of the run; the program waits for the last such
// thread as it ends. One at a time: a new one first waits for the one before.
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

KeepExistingFiles::KeepExistingFiles(bool keep) : previous_(keepExisting) { keepExisting = keepExisting || keep; }

KeepExistingFiles::~KeepExistingFiles() { keepExisting = previous_; }

AtomicFile::~AtomicFile() {
    awaitEviction();
    if (replaced_ >= 0) ::close(replaced_);
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
    forgetTemporary(noted_);
}

bool AtomicFile::open(const std::string &path, std::string &error) {
    std::string dir = ".";
    std::string base = path;
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
    if (base.empty()) {
        error = path + ": not a file name";
        return false;
    }
    // Said now rather than by the rename after the whole file has been written.
    struct stat target;
    if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        error = path + ": cannot write: it is a folder";
        return false;
    }
    removeStaleTemporaries(dir, base);
    std::string pattern = temporaryPattern(dir, base);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Made and noted with interrupts held, so that an interrupt's handler finds it.
    HoldInterrupts making;
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
        error = path + ": cannot create a temporary file in " + dir + ": " + reason();
        return false;
    }
    path_ = path;
    temp_ = name.data();
    noted_ = noteTemporary(temp_);
    if (fchmod(fd_, creationMode()) != 0) fail();
    evictReplaced();
    return true;
}

// The rename that puts the new file in place drops the file it replaces, and with it every page
// of that file the system still caches: for an output of gigabytes written by the run before,
// a good part of a second on the writing thread at the very end. Asking the system to forget the
// old file's cached pages (they are on the disk; the file itself stays as it is until the
// rename) on a helper thread while the new file is written leaves the rename less to do. The
// old file is kept open until after the rename, whose deletion of it then falls to the late
// close (LateCloses). Only a regular file at the path is opened, never what a symbolic link
// there points to; none where nothing may be replaced, or without helper threads.
void AtomicFile::evictReplaced() {
    struct stat target;
    if (keepExisting || ::lstat(path_.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return;
    evicting_.emplace();
    if (!evicting_->helped()) return evicting_.reset();
    std::string path = path_;
    evicting_->submit([this, path] {
        int old = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (old < 0) return;
        ::posix_fadvise(old, 0, 0, POSIX_FADV_DONTNEED);
        replaced_ = old;
    });
}

void AtomicFile::awaitEviction() { evicting_.reset(); }

void AtomicFile::letReplacedGo() {
    if (replaced_ >= 0) lateCloses().close(replaced_);
    replaced_ = -1;
}

void AtomicFile::fail() {
    if (failed_) return;
    failed_ = true;
    why_ = reason();
}

void AtomicFile::write(const void *data, size_t size) {
    if (failed_ || fd_ < 0) return;
    if (!writeAll(fd_, static_cast<const uint8_t *>(data), size)) return fail();
    end_ += size;
    startWriteback();
}

// The flush in finish() must wait until every byte is on the disk. Left to itself the system
// starts writing a new file's pages only then, or when it sees fit, so a file of hundreds of
// megabytes ends with a long wait; here the system is asked to start writing each few megabytes
// to the disk as soon as they are written (the request does not wait for the disk), so the
// flush waits for the last few. Only a request: where the system cannot do it, the flush does
// it all as before.
void AtomicFile::startWriteback() {
    constexpr size_t kStep = size_t(8) << 20;
    if (end_ - writebackFrom_ < kStep) return;
    ::sync_file_range(fd_, off64_t(writebackFrom_), off64_t(end_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = end_;
}

void AtomicFile::writeAt(size_t offset, const void *data, size_t size) {
    if (failed_ || fd_ < 0) return;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(fd_, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail();
        p += n;
        offset += size_t(n);
        size -= size_t(n);
    }
}

// The kernel copies from file to file without the bytes passing through this process (on a
// file system that shares blocks between files, without copying them at all). It may refuse
// (another file system, an old kernel) or stop short; what is left then goes through a buffer
// here, which also tells a source that ended early from a target that cannot be written.
// The copy goes a step at a time, each sent on to the disk as written bytes are
// (startWriteback). A source whose bytes are not wanted again has each step's range let go
// (a hole punched, behind the copy on a helper thread), so that the system never spends the
// disk's time writing them out.
bool AtomicFile::append(int from, size_t offset, size_t size, std::string &readError, bool dropSource) {
    if (failed_ || fd_ < 0) return true;
    loff_t at = loff_t(offset);
    size_t left = size;
    {
        std::optional<ReleaseBehind> release;
        if (dropSource) release.emplace(from);
        while (left > 0) {
            loff_t stepStart = at;
            ssize_t n = ::copy_file_range(from, &at, fd_, nullptr, std::min(left, kAppendStep), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            left -= size_t(n);
            end_ += size_t(n);
            startWriteback();
            if (release) release->release(size_t(stepStart), size_t(at));
        }
    }
    if (left == 0) return true;
    std::vector<uint8_t> buffer(std::min(left, kAppendBuffer));
    while (left > 0 && !failed_) {
        ssize_t n = ::pread(from, buffer.data(), std::min(buffer.size(), left), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            readError = n < 0 ? reason() : "it ends before the bytes to copy";
            return false;
        }
        write(buffer.data(), size_t(n));
        if (dropSource) punchRange(from, size_t(at), size_t(at + n));
        at += n;
        left -= size_t(n);
    }
    return true;
}

bool AtomicFile::commit(std::string &error) { return finish(error) && publish(error); }

bool AtomicFile::finish(std::string &error) {
    if (fd_ < 0) {
        error = path_ + ": cannot write: the file was not opened";
        return false;
    }
    if (!failed_ && fsync(fd_) != 0) fail();
    if (::close(fd_) != 0) fail();
    fd_ = -1;
    if (failed_) {
        error = path_ + ": cannot write: " + why_;
        return false; // the destructor removes the temporary file
    }
    return true;
}

bool AtomicFile::publish(std::string &error) {
    if (temp_.empty() || fd_ >= 0) {
        error = path_ + ": cannot write: the file was not finished";
        return false;
    }
    awaitEviction();
    // An interrupt waits until the file is in place and noted as such.
    HoldInterrupts publishing;
    bool moved = failed_ || (keepExisting ? renameKeepingExisting(temp_, path_)
                                          : std::rename(temp_.c_str(), path_.c_str()) == 0);
    if (!moved && errno == EEXIST) {
        error = "\"" + path_ + "\" appeared while this run was working; it is left as it is and nothing was "
                "written there (add --force to replace it)";
        return false;
    }
    if (!moved) fail();
    if (failed_) {
        error = path_ + ": cannot write: " + why_;
        return false;
    }
    temp_.clear();
    notePublished(path_);
    forgetTemporary(noted_);
    noted_ = -1;
    letReplacedGo();
    return true;
}

bool writeFileAtomically(const std::string &path, const void *data, size_t size, std::string &error) {
    return writeFileAtomically(path, std::vector<ByteRange>{{data, size}}, error);
}

bool writeFileAtomically(const std::string &path, const std::vector<ByteRange> &parts, std::string &error) {
    AtomicFile file;
    if (!file.open(path, error)) return false;
    for (const ByteRange &part : parts) file.write(part.data, part.size);
    return file.commit(error);
}

bool readWholeFile(const std::string &path, FileBytes &bytes, std::string &error) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        error = path + ": cannot open: " + reason();
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        ::close(fd);
        return false;
    }
    bytes.size = size_t(st.st_size);
    bytes.data.reset(new uint8_t[bytes.size + 1]);
    adviseHugePages(bytes.data.get(), bytes.size + 1);
    size_t got = 0;
    while (got < bytes.size) {
        ssize_t n = ::read(fd, bytes.data.get() + got, bytes.size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    if (got != bytes.size) {
        error = path + ": cannot read: file shrank while reading";
        return false;
    }
    return true;
}

} // namespace strewel::io
