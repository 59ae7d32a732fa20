// The program's allocation functions: large blocks land on huge pages where the kernel offers
// them, and every form of operator new keeps the standard's contract (alignment, nothrow, bad_alloc).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <string>

namespace {

// Whether transparent huge pages are given to memory that asks for them.
bool hugePagesOnRequest() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

// The AnonHugePages of the mapping that holds `address`, in kB; -1 when no mapping holds it.
long hugePagesKbAt(const void *address) {
    std::ifstream smaps("/proc/self/smaps");
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= at && at < end;
            continue;
        }
        if (inside && line.rfind("AnonHugePages:", 0) == 0) return std::stol(line.substr(14));
    }
    return -1;
}

TEST(HugePageNew, LargeBlockIsOnHugePages) {
    if (!hugePagesOnRequest()) GTEST_SKIP() << "this kernel gives no huge pages on request";
    constexpr std::size_t kBytes = std::size_t(32) << 20;
    std::unique_ptr<char[]> block(new char[kBytes]);
    std::memset(block.get(), 1, kBytes);
    EXPECT_GT(hugePagesKbAt(block.get() + kBytes / 2), 0);
}

// A large block begins on a huge-page boundary, so its first bytes can be on a huge page too,
// whatever its size and the alignment asked for.
TEST(HugePageNew, LargeBlockStartsOnAHugePage) {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    for (std::size_t bytes : {std::size_t(2) << 20, (std::size_t(5) << 20) + 12345}) {
        void *plain = ::operator new(bytes);
        void *aligned = ::operator new[](bytes, std::align_val_t(4096));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(plain) % kHuge, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % kHuge, 0u);
        std::memset(plain, 1, bytes);
        std::memset(aligned, 1, bytes);
        ::operator delete(plain);
        ::operator delete[](aligned, std::align_val_t(4096));
    }
}

TEST(HugePageNew, EveryFormKeepsItsContract) {
    // Over-aligned, large and small.
    for (std::size_t bytes : {std::size_t(64), std::size_t(8) << 20}) {
        void *aligned = ::operator new(bytes, std::align_val_t(256));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
        std::memset(aligned, 0, bytes);
        ::operator delete(aligned, std::align_val_t(256));
    }
    void *empty = ::operator new(0);
    EXPECT_NE(empty, nullptr);
    ::operator delete(empty);
    // A request no machine can meet: the throwing forms throw, the others give null.
    // (Read through a volatile, so the compiler cannot see the size and fold the calls away.)
    volatile std::size_t huge = std::numeric_limits<std::size_t>::max() - 4096;
    const std::size_t impossible = huge;
    void *got = nullptr;
    EXPECT_THROW(got = ::operator new(impossible), std::bad_alloc);
    EXPECT_THROW(got = ::operator new[](impossible, std::align_val_t(64)), std::bad_alloc);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(::operator new(impossible, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](impossible, std::align_val_t(64), std::nothrow), nullptr);
}

} // namespace
