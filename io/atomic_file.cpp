// A rename within one directory is atomic on POSIX file systems, so writing
// the new contents under a temporary name in the target's directory and
// renaming it last means a crash or a full disk never leaves a half-written
// object where the old one was. The tunings around it (letting go of the replaced file,
// writeback, the kernel copy) are policies of their own beside this file.
#include "io/atomic_file.h"
#include "io/kernel_copy.h"
#include "io/release_behind.h"
#include "io/temporary_names.h"
#include "io/unfinished_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// The buffer through which append copies what the kernel does not.
constexpr size_t kAppendBuffer = size_t(256) << 10;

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

} // namespace

KeepExistingFiles::KeepExistingFiles(bool keep) : previous_(keepExisting) { keepExisting = keepExisting || keep; }

KeepExistingFiles::~KeepExistingFiles() { keepExisting = previous_; }

AtomicFile::~AtomicFile() {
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
    if (!keepExisting) replaced_.evict(path_);
    return true;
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
    writeback_.wrote(fd_, end_);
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

// What the kernel does not copy (kernel_copy.h) goes through a buffer here, which also tells a
// source that ended early from a target that cannot be written.
bool AtomicFile::append(int from, size_t offset, size_t size, std::string &readError, bool dropSource) {
    if (failed_ || fd_ < 0) return true;
    size_t at = offset;
    size_t left = size - kernelCopy(from, at, size, fd_, dropSource, [this](size_t n) {
        end_ += n;
        writeback_.wrote(fd_, end_);
    });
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
    replaced_.await();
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
    replaced_.letGo();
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

} // namespace strewel::io
