// Writing a whole file so that readers see either the old file or the new one.
#pragma once

#include "io/replaced_file.h"
#include "io/writeback.h"

#include <cstddef>
#include <string>
#include <vector>

namespace strewel::io {

// A file written under a temporary name beside its target and put in place by commit():
// until then (and for ever, when commit is not reached or fails) the target is as it was. A
// writer streams its bytes in pieces as it makes them, so no whole-file buffer is needed; a
// size it learns only later can be patched into bytes already written.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile(); // removes the temporary file unless committed
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Creates the temporary file; false with `error` set when it cannot.
    bool open(const std::string &path, std::string &error);
    // Appends bytes. After a failure every later call does nothing and commit reports it.
    void write(const void *data, size_t size);
    // Overwrites bytes already written, at `offset` from the start.
    void writeAt(size_t offset, const void *data, size_t size);
    // Appends `size` bytes of the open file `from`, starting at its byte `offset`. False with
    // `readError` set when `from` cannot be read that far; a failure to write is kept for
    // commit, as write's is. With `dropSource`, the range copied is let go from `from` (open for
    // writing; read back, it holds zeros), for a scratch file whose bytes are not needed again.
    bool append(int from, size_t offset, size_t size, std::string &readError, bool dropSource = false);
    // Flushes the file to disk and renames it over the target; false with `error` set when any
    // step (or an earlier write) failed, the temporary file then removed.
    bool commit(std::string &error);
    // commit() in two halves, for files that belong together: finish() flushes the temporary
    // file to disk and closes it, publish() renames it over the target. Finishing every file
    // first leaves only the renames to fail once one target has been replaced.
    bool finish(std::string &error);
    bool publish(std::string &error);

private:
    std::string path_, temp_;
    int fd_ = -1;
    int noted_ = -1; // the temporary's slot among the files an interrupt removes
    ReplacedFile replaced_;
    Writeback writeback_;
    bool failed_ = false;
    std::string why_;
    size_t end_ = 0; // bytes appended by write() and append()
    void fail();
};

// While one of these lives, files that this thread puts in place never replace a file that is
// at their path by then (a dangling symbolic link counts as a file): publish() fails instead and
// leaves what is there alone. A run that found its outputs free when it started, and was not
// told to replace anything, keeps that promise to the end, whatever appeared meanwhile.
class KeepExistingFiles {
public:
    explicit KeepExistingFiles(bool keep = true);
    ~KeepExistingFiles();
    KeepExistingFiles(const KeepExistingFiles &) = delete;
    KeepExistingFiles &operator=(const KeepExistingFiles &) = delete;

private:
    bool previous_;
};

// Writes `size` bytes to a temporary file beside `path`, flushes it to disk and
// renames it over `path`. On failure the temporary file is removed, `path` is
// left as it was, and `error` says what failed.
bool writeFileAtomically(const std::string &path, const void *data, size_t size, std::string &error);

// The same for a file made of several byte ranges, written one after the other.
struct ByteRange {
    const void *data;
    size_t size;
};
bool writeFileAtomically(const std::string &path, const std::vector<ByteRange> &parts, std::string &error);

} // namespace strewel::io
