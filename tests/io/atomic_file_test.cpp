// Putting a written file in place: what is at the target when the rename comes is replaced only
// when the writer may replace it, and temporaries left by a killed run are tidied away by the
// next run writing the same output, and nothing else is.
#include "io/atomic_file.h"
#include "io/unfinished_files.h"
#include "tests/io/io_test_util.h"
#include "tests/support/scenes.h"
#include "tests/support/threads_setting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace strewel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// What is at the target when the file is renamed into place: nothing, a file made while the
// writer worked, or a symbolic link that points nowhere.
enum class Target { Free, File, DanglingLink };

void makeTarget(Target kind, const std::string &path) {
    if (kind == Target::File) writeBytes(path, "someone else's");
    if (kind == Target::DanglingLink) fs::create_symlink("nowhere-at-all", path);
}

TEST(AtomicFile, ReplacesWhatAppearedAtTheTargetOnlyWhenAllowed) {
    struct Case {
        const char *name;
        Target target;
        bool keepExisting;
        bool written;
    };
    const Case cases[] = {
        {"free, keeping", Target::Free, true, true},
        {"free, replacing", Target::Free, false, true},
        {"file appeared, keeping", Target::File, true, false},
        {"file appeared, replacing", Target::File, false, true},
        {"dangling link, keeping", Target::DanglingLink, true, false},
        {"dangling link, replacing", Target::DanglingLink, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = scratchDir("atomic-replace"), path = dir + "/out.lwo", error;
        {
            io::KeepExistingFiles keep(c.keepExisting);
            io::AtomicFile file;
            ASSERT_TRUE(file.open(path, error)) << error;
            file.write("ours", 4);
            makeTarget(c.target, path); // while the writer works
            EXPECT_EQ(file.commit(error), c.written) << error;
        }
        if (c.written) {
            EXPECT_EQ(readBytes(path), "ours");
        } else {
            EXPECT_NE(error.find("appeared while this run was working"), std::string::npos) << error;
            EXPECT_EQ(fs::is_symlink(path), c.target == Target::DanglingLink);
            if (c.target == Target::File) {
                EXPECT_EQ(readBytes(path), "someone else's");
            }
        }
        size_t entries = 0;
        for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir)) ++entries;
        EXPECT_EQ(entries, 1u) << "no temporary file is left";
    }
}

TEST(AtomicFile, KeepingLastsAsLongAsItsScope) {
    std::string dir = scratchDir("atomic-scope"), path = dir + "/out.obj", error;
    writeBytes(path, "old");
    {
        io::KeepExistingFiles keep;
        EXPECT_FALSE(io::writeFileAtomically(path, "new", 3, error));
    }
    EXPECT_EQ(readBytes(path), "old");
    EXPECT_TRUE(io::writeFileAtomically(path, "new", 3, error)) << error;
    EXPECT_EQ(readBytes(path), "new");
}

// The file being replaced is asked out of the page cache and held open while the new one is
// written: it must stay whole at its path until the new one is published, and the publish must
// only take its name (another name of the same file still reads the old bytes); a symbolic link
// at the path is replaced, never what it points to. With and without helper threads, and when
// the new file is never committed.
TEST(AtomicFile, TheReplacedFileStaysWholeUntilTheNewOneIsInPlace) {
    std::string old(size_t(3) << 20, '\0');
    for (size_t i = 0; i < old.size(); ++i) old[i] = char('a' + i % 23);
    struct Case {
        const char *name;
        bool helpers, link, commit;
    };
    const Case cases[] = {
        {"helpers", true, false, true},          {"one thread", false, false, true},
        {"helpers, not committed", true, false, false}, {"helpers, link at the path", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThreadsSetting threads(c.helpers ? nullptr : "1");
        std::string dir = scratchDir("atomic-replaced"), path = dir + "/out.glb", other = dir + "/other-name", error;
        writeBytes(c.link ? other : path, old);
        if (c.link) fs::create_symlink("other-name", path);
        else fs::create_hard_link(path, other);
        {
            io::AtomicFile file;
            ASSERT_TRUE(file.open(path, error)) << error;
            file.write("new", 3);
            EXPECT_TRUE(readBytes(path) == old);
            if (c.commit) {
                ASSERT_TRUE(file.finish(error)) << error;
                EXPECT_TRUE(readBytes(path) == old);
                ASSERT_TRUE(file.publish(error)) << error;
                EXPECT_EQ(readBytes(path), "new");
                EXPECT_FALSE(fs::is_symlink(path));
            }
        }
        if (!c.commit) {
            EXPECT_TRUE(readBytes(path) == old);
        }
        EXPECT_TRUE(readBytes(other) == old);
    }
}

// Whether holes can be punched in files where `fd` is (a file system that cannot punch leaves a
// dropped source as it was).
bool canPunchBeside(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    int probe = ::memfd_create("probe", 0);
    if (probe < 0) return false;
    bool punched = ::ftruncate(probe, 8192) == 0 &&
                   ::fallocate(probe, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 4096) == 0;
    ::close(probe);
    return punched;
}

// The bytes of another open file go after what was written, from any offset: copied by the
// kernel from a file beside the target, through a buffer from one it will not copy (a memory
// file: another file system), and a source that ends early or cannot be read at all is said to
// be so, with the target left as it was. A source dropped as it is copied reads back as zeros
// over the range copied and as it was elsewhere.
TEST(AtomicFile, AppendsARangeOfAnotherFile) {
    std::string source(size_t(9) << 20, '\0'); // more than the buffer holds at once
    uint32_t state = 12345;
    for (char &c : source) c = char((state = state * 1664525u + 1013904223u) >> 24);
    const size_t offset = 4099, size = source.size() - offset - 17;
    enum class From { FileBeside, MemoryFile, Pipe };
    struct Case {
        const char *name;
        From from;
        size_t size;
        bool read;
        bool drop = false;
    };
    const Case cases[] = {
        {"file beside", From::FileBeside, size, true},
        {"memory file", From::MemoryFile, size, true},
        {"file beside, dropped", From::FileBeside, size, true, true},
        {"memory file, dropped", From::MemoryFile, size, true, true},
        {"file beside, too short", From::FileBeside, size + 18, false},
        {"memory file, too short", From::MemoryFile, size + 18, false},
        {"pipe", From::Pipe, 10, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = scratchDir("atomic-append"), path = dir + "/out.glb", error, readError;
        writeBytes(path, "old");
        int fd = -1, pipeEnds[2] = {-1, -1};
        if (c.from == From::FileBeside) {
            writeBytes(dir + "/source.bin", source);
            fd = ::open((dir + "/source.bin").c_str(), O_RDWR);
        } else if (c.from == From::MemoryFile) {
            fd = ::memfd_create("source", 0);
            ASSERT_EQ(::write(fd, source.data(), source.size()), ssize_t(source.size()));
        } else {
            ASSERT_EQ(::pipe(pipeEnds), 0);
            fd = pipeEnds[0];
        }
        ASSERT_GE(fd, 0);
        io::AtomicFile file;
        ASSERT_TRUE(file.open(path, error)) << error;
        file.write("head", 4);
        bool read = file.append(fd, offset, c.size, readError, c.drop);
        if (c.drop && canPunchBeside(fd)) {
            std::string after(source.size(), '\1');
            ASSERT_EQ(::pread(fd, after.data(), after.size(), 0), ssize_t(source.size()));
            EXPECT_TRUE(after.substr(offset, size) == std::string(size, '\0'));
            EXPECT_TRUE(after.substr(0, offset) == source.substr(0, offset));
            EXPECT_TRUE(after.substr(offset + size) == source.substr(offset + size));
        }
        ::close(fd);
        if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
        EXPECT_EQ(read, c.read) << readError;
        if (c.read) {
            EXPECT_TRUE(file.commit(error)) << error;
            EXPECT_TRUE(readBytes(path) == "head" + source.substr(offset, size));
        } else {
            EXPECT_FALSE(readError.empty());
            EXPECT_EQ(readBytes(path), "old");
        }
    }
}

// A process id that no longer runs: a child that has exited and been reaped.
pid_t goneProcess() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

void setAge(const std::string &path, time_t secondsAgo) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(AtomicFile, StaleTemporariesOfTheSameOutputAreRemovedAndNothingElse) {
    const std::string gone = std::to_string(goneProcess()), alive = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool folder;      // a folder of that name instead of a file
        time_t secondsAgo; // when it last changed (negative: later than this test started)
        bool removed;
    };
    const Case cases[] = {
        {".out.lwo.tmp-" + gone + "-a1B2c3", false, 3600, true},
        {".out.lwo.tmp-" + gone + "-Zz9yX8", false, 60, true},
        // Younger than this process: it may still be being written.
        {".out.lwo.tmp-" + gone + "-q1w2e3", false, -3600, false},
        // Its writer still runs.
        {".out.lwo.tmp-" + alive + "-a1B2c3", false, 3600, false},
        // Another output's, or not quite our pattern.
        {".other.lwo.tmp-" + gone + "-a1B2c3", false, 3600, false},
        {".out.lwo.tmp-" + gone + "-a1B2c", false, 3600, false},
        {".out.lwo.tmp-" + gone + "-a1B2c3.bak", false, 3600, false},
        {".out.lwo.tmp-x" + gone + "-a1B2c3", false, 3600, false},
        {"out.lwo.tmp-" + gone + "-a1B2c3", false, 3600, false},
        {".out.lwo.tmp-" + gone + "-a_B2c3", false, 3600, false},
        {".out.lwo.tmp-" + gone + "-d1B2c3", true, 3600, false},
    };
    std::string dir = scratchDir("atomic-stale"), error;
    for (const Case &c : cases) {
        std::string path = dir + "/" + c.name;
        if (c.folder)
            fs::create_directory(path);
        else
            writeBytes(path, "left behind");
        setAge(path, c.secondsAgo);
    }
    ASSERT_TRUE(io::writeFileAtomically(dir + "/out.lwo", "new", 3, error)) << error;
    for (const Case &c : cases) EXPECT_EQ(fs::exists(dir + "/" + c.name), !c.removed) << c.name;
    EXPECT_EQ(readBytes(dir + "/out.lwo"), "new");
}

} // namespace
} // namespace strewel

namespace strewel {
namespace {

std::atomic<int> handled{0};
extern "C" void countSignal(int signal) {
    if (io::holdInterrupt(signal)) return;
    handled.fetch_add(1);
}

// An interrupt that comes while files are put in place together waits until all of them are:
// an OBJ and its materials are never left one new and one old by Ctrl+C. The handler then
// finds every temporary noted, and removes them.
TEST(AtomicFile, AnInterruptWaitsForFilesPutInPlaceTogether) {
    std::string dir = testing::scratchDir("atomic-interrupt");
    struct sigaction count {}, previous {};
    count.sa_handler = countSignal;
    sigemptyset(&count.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &count, &previous), 0);
    handled = 0;
    std::string error;
    {
        io::AtomicFile a, b, pending;
        ASSERT_TRUE(a.open(dir + "/a.obj", error) && b.open(dir + "/a.mtl", error)) << error;
        ASSERT_TRUE(pending.open(dir + "/later.txt", error)) << error;
        ASSERT_TRUE(a.finish(error) && b.finish(error)) << error;
        {
            io::HoldInterrupts together;
            ASSERT_TRUE(a.publish(error)) << error;
            ::raise(SIGUSR1);
            EXPECT_EQ(handled.load(), 0) << "the handler ran between the two files";
            ASSERT_TRUE(b.publish(error)) << error;
        }
        EXPECT_EQ(handled.load(), 1);
        std::vector<std::string> published;
        for (size_t i = 0; io::publishedPath(i); ++i) published.push_back(io::publishedPath(i));
        EXPECT_NE(std::find(published.begin(), published.end(), dir + "/a.mtl"), published.end());
        io::removeTemporariesNow();
        size_t files = 0;
        for (const auto &entry : fs::directory_iterator(dir)) files += entry.path().filename().string()[0] == '.';
        EXPECT_EQ(files, 0u) << "a temporary is left";
    }
    ::sigaction(SIGUSR1, &previous, nullptr);
}

} // namespace
} // namespace strewel
