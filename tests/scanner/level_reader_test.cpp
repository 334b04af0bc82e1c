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
    const ListRequest request{.read = {.mount = mount}};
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

// The files the second pass hands out, as path and size, in list order.
std::vector<std::pair<std::string, std::int64_t>> filesOf(const PackedPaths& dirs, const ListRequest& request) {
    std::vector<std::pair<std::string, std::int64_t>> files;
    EXPECT_TRUE(readLevel(dirs, request, {}, [&](const DirectoryBatch& batch) {
        for (std::size_t i = 0; i < batch.files.size(); ++i) files.emplace_back(batch.files.path(i), batch.files.walkSize(i));
        return true;
    }));
    return files;
}

TEST(ReadLevel, FileNamesKeptFromTheFirstPassGiveWhatASecondEnumerationGives) {
    TempTree tree;
    PackedPaths dirs;
    for (int d = 0; d < 60; ++d) {
        const std::string dir = "dir" + std::to_string(d) + "/";
        tree.makeDir(dir);
        for (int f = 0; f < d % 7; ++f)
            tree.writeFilled(dir + std::string(static_cast<std::size_t>(1 + (d * f) % 9), 'n') + std::to_string(f),
                             (d * 31 + f * 17) % 40, 'x');
        tree.makeDir(dir + "sub");
        dirs.add(tree.path(dir));
    }
    const MountIdentity mount = mountOf(tree.root());

    // First pass: subdirectories only, names of at most 12 bytes a directory into a store of
    // at most 150 bytes, so that some directories are kept and others are not.
    DirectoryFileNames names(150);
    std::vector<DirectoryFileNames::Range> ranges;
    std::vector<bool> withFiles;
    const ListRequest first{.read = {.mount = mount, .subdirectories = true, .files = false}, .keepFileNames = 12};
    EXPECT_TRUE(readLevel(dirs, first, {}, [&](const DirectoryBatch& batch) {
        EXPECT_EQ(batch.subdirectories.size(), batch.directories);
        EXPECT_TRUE(batch.files.empty());
        std::size_t begin = 0;
        for (std::size_t k = 0; k < batch.directories; ++k) {
            withFiles.push_back(batch.hasFiles[k]);
            ranges.push_back(batch.fileNamesWhole[k] ? names.keep(batch.fileNames, begin, batch.fileNameEnds[k])
                                                     : DirectoryFileNames::Range{});
            begin = batch.fileNameEnds[k];
        }
        return true;
    }));
    ASSERT_EQ(ranges.size(), dirs.size());
    std::size_t kept = 0;
    for (std::size_t d = 0; d < dirs.size(); ++d) {
        EXPECT_EQ(withFiles[d], d % 7 != 0) << d;
        kept += ranges[d].kept && ranges[d].begin != ranges[d].end;
    }
    ASSERT_GT(kept, 3u);
    ASSERT_LT(kept, 40u);

    // Second pass: by kept name where there are names, by enumeration elsewhere; the same files
    // as a plain enumeration of every directory, and only those of at least the minimum size.
    ::unlink(tree.path("dir1/n0").c_str());  // gone between the passes: left out either way
    const ReadRequest files{.mount = mount, .subdirectories = false, .files = true};
    const ListRequest plain{.read = files, .minimumSize = 20};
    const ListRequest byName{.read = files, .minimumSize = 20, .readOnly = &withFiles, .names = &names, .nameRanges = &ranges};
    const auto expected = filesOf(dirs, plain);
    ASSERT_GT(expected.size(), 20u);
    for (const auto& [path, size] : expected) EXPECT_GE(size, 20) << path;
    EXPECT_EQ(filesOf(dirs, byName), expected);
}

}  // namespace
}  // namespace lanjing
