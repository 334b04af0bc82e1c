// Level reading on two threads: batches come in level order, and a stop during a wide level
// ends the reading after the batch in hand, with the helper thread gone.
#include "scanner/level_reader.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace lanjing {
namespace {

using testing::TempTree;

// A wide level: count directories with one file each, as directory texts in name order.
PackedPaths makeLevel(const TempTree& tree, int count) {
    PackedPaths level;
    for (int i = 0; i < count; ++i) {
        const std::string dir = "dir" + std::to_string(1000 + i) + "/";
        tree.writeFile(dir + "file", "x");
        level.add(tree.path(dir));
    }
    return level;
}

MountIdentity mountOf(const std::string& dir) {
    DirectoryReader reader;
    MountIdentity mount;
    EXPECT_TRUE(reader.open(dir, true) && reader.identity(mount));
    return mount;
}

TEST(ReadLevel, BatchesComeInLevelOrderAndAStopEndsTheLevelAfterTheBatchInHand) {
    TempTree tree;
    const PackedPaths level = makeLevel(tree, 400);
    const MountIdentity mount = mountOf(tree.root());

    // Unstopped: every file once, in the order of its directory in the level.
    std::vector<std::string> files;
    std::size_t batches = 0;
    const ReadRequest request{.mount = mount};
    EXPECT_TRUE(readLevel(level, request, {}, [&](const DirectoryBatch& batch) {
        ++batches;
        for (std::size_t i = 0; i < batch.files.size(); ++i) files.emplace_back(batch.files.path(i));
        return true;
    }));
    ASSERT_EQ(files.size(), level.size());
    for (std::size_t i = 0; i < level.size(); ++i) EXPECT_EQ(files[i], std::string(level[i]) + "file");
    ASSERT_GT(batches, 8u);  // more batches than the ring holds at once

    // Stopped in the first, a middle and the last batch: nothing is handed out afterwards.
    for (const std::size_t stopAt : {std::size_t{1}, batches / 2, batches}) {
        std::stop_source stop;
        std::size_t handedOut = 0;
        const bool completed = readLevel(level, request, stop.get_token(), [&](const DirectoryBatch&) {
            if (++handedOut == stopAt) stop.request_stop();
            return !stop.stop_requested();
        });
        EXPECT_FALSE(completed) << stopAt;
        EXPECT_EQ(handedOut, stopAt);
    }
}

}  // namespace
}  // namespace lanjing
