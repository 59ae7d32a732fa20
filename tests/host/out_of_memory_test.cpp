// Memory running out in the middle of an edit: a command need not check every addition, so the
// host remembers the failure, applies nothing more, and ends the edit as failed with the scene
// as it was. Memory is made to run out by lowering the process's data limit for a moment.
#include "tests/host/host_test_util.h"
#include "tests/support/data_limit.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

namespace strewel {
namespace {

using namespace testing;

EDError countPoint(void *count, const EDPointInfo *) {
    ++*static_cast<size_t *>(count);
    return EDERR_NONE;
}

TEST(OutOfMemory, AFailedAdditionFailsTheWholeEdit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator ends the process instead of failing an allocation";
#endif
    Scene scene;
    addCube(scene, 0, 1.0);
    addCube(scene, 1, 0.5);
    const std::string before = dumpScene(scene);
    HostSession host(scene);
    host.background = {1};
    MeshEditOp *op = beginOn(host);
    ASSERT_NE(op, nullptr);

    const double at[3] = {1, 2, 3};
    size_t added = 0;
    bool failed = false;
    {
        DataLimit limit(uint64_t(48) << 20);
        ASSERT_TRUE(limit.active());
        // Far more points than 48 MB hold: the layer's array cannot grow that far.
        for (size_t i = 0; i < (size_t(1) << 26) && !failed; ++i) {
            if (op->addPoint(op->state, at))
                ++added;
            else
                failed = true;
        }
    }
    ASSERT_TRUE(failed) << "memory did not run out";
    EXPECT_GT(added, 0u);

    // Memory is there again, but the edit stays failed: nothing more is applied or walked.
    LWPntID first = nullptr;
    EXPECT_EQ(first = op->addPoint(op->state, at), nullptr);
    float weight = 1;
    EXPECT_EQ(op->pntVMap(op->state, first, LWVMAP_WGHT, "w", 1, &weight), EDError(EDERR_BADARGS));
    size_t scanned = 0;
    EXPECT_EQ(op->pointScan(op->state, countPoint, &scanned, OPLYR_FG), EDError(EDERR_NOMEMORY));
    EXPECT_EQ(scanned, 0u);

    // The command asks to keep its changes, as one that checks nothing would.
    op->done(op->state, EDERR_NONE, 0);
    EXPECT_TRUE(host.lastEdit.ended);
    EXPECT_TRUE(host.lastEdit.outOfMemory);
    EXPECT_FALSE(host.lastEdit.kept);
    EXPECT_EQ(host.lastEdit.doneCode, EDERR_NOMEMORY);
    EXPECT_EQ(dumpScene(scene), before);

    // The next edit starts afresh.
    MeshEditOp *next = HostSession::beginEdit(0, 0, OPSEL_USER);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->addPoint(next->state, at), nullptr);
    next->done(next->state, EDERR_NONE, 0);
    EXPECT_TRUE(host.lastEdit.kept);
    EXPECT_FALSE(host.lastEdit.outOfMemory);
    EXPECT_EQ(scene.findLayer(0)->points.size(), 9u);
}

} // namespace
} // namespace strewel
