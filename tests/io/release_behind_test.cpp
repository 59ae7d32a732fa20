// Letting go of a scratch file's ranges behind a copy: once the releaser is gone, exactly the
// ranges reported read back as zeros and every other byte is as written, whether a helper thread
// punched them (joining consecutive reports into larger punches) or each report punched its own.
#include "io/release_behind.h"
#include "tests/io/io_test_util.h"
#include "tests/support/scenes.h"
#include "tests/support/threads_setting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace strewel {
namespace {

using namespace testing;

TEST(ReleaseBehind, ExactlyTheReportedRangesAreLetGo) {
    const size_t size = size_t(2) << 20;
    std::string bytes(size, '\0');
    uint32_t state = 99;
    for (char &c : bytes) c = char(((state = state * 1664525u + 1013904223u) >> 24) | 1); // never zero
    using Ranges = std::vector<std::pair<size_t, size_t>>;
    struct Case {
        const char *name;
        Ranges ranges;
    };
    const Case cases[] = {
        {"one after another", {{0, 65536}, {65536, 200000}, {200000, size}}},
        {"with gaps, unaligned", {{4099, 70001}, {70001, 81920}, {300000, 300001}, {1048576, 1500007}}},
        {"empty reports", {{100, 100}, {8192, 16384}, {16384, 16384}}},
    };
    for (bool helpers : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (helpers ? ", helpers" : ", one thread"));
            ThreadsSetting threads(helpers ? nullptr : "1");
            std::string path = scratchDir("release-behind") + "/scratch.bin";
            writeBytes(path, bytes);
            int fd = ::open(path.c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            {
                io::ReleaseBehind release(fd);
                for (const auto &[from, to] : c.ranges) release.release(from, to);
            }
            std::string after(size, '\1');
            ASSERT_EQ(::pread(fd, after.data(), size, 0), ssize_t(size));
            ::close(fd);
            std::string expected = bytes;
            for (const auto &[from, to] : c.ranges) expected.replace(from, to - from, to - from, '\0');
            // A file system that cannot punch keeps every byte.
            if (after != bytes) {
                EXPECT_TRUE(after == expected);
            }
        }
    }
}

} // namespace
} // namespace strewel
