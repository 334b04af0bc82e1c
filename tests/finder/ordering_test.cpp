// Ordering of equal-size runs: identical files end up side by side, and the ordering reads
// only the ends of each file unless three or more of a run share their ends.
#include "finder/ordering.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_tree.h"

namespace lanjing {
namespace {

using testing::TempTree;

constexpr std::int64_t kEdge = kFingerprintEdgeBytes;
constexpr std::int64_t kBig = 3 * kEdge;  // longer than both ends together

// A file of kBig bytes (or size): head and tail of one byte value, the middle of another.
std::string writeBig(const TempTree& tree, const std::string& name, char ends, char middle,
                     std::int64_t size = kBig) {
    std::string content(size, ends);
    std::fill(content.begin() + kEdge, content.end() - kEdge, middle);
    return tree.writeFile(name, content);
}

std::vector<std::string> namesOf(const FileEntries& entries, const TempTree& tree) {
    std::vector<std::string> names;
    for (const FileEntry& entry : entries) names.push_back(entry.path.substr(tree.root().size()));
    return names;
}

FileEntries run(const TempTree& tree, const std::vector<std::string>& names, std::int64_t size) {
    FileEntries entries;
    for (const std::string& name : names) entries.push_back(FileEntry{tree.path(name), size, 1, ""});
    return entries;
}

TEST(OrderEqualSizeRuns, SplitArchiveCopiesBecomeNeighbours) {
    TempTree tree;
    writeBig(tree, "a.001", 'a', '1');
    writeBig(tree, "a.002", 'a', '2');  // same ends as a.001: the fingerprint covers them both
    writeBig(tree, "b.001", 'a', '1');
    writeBig(tree, "b.002", 'a', '2');
    FileEntries entries = run(tree, {"a.001", "a.002", "b.001", "b.002"}, kBig);
    const OrderingStats stats = orderEqualSizeRuns(entries, {});
    EXPECT_EQ(namesOf(entries, tree), (std::vector<std::string>{"a.001", "b.001", "a.002", "b.002"}));
    // Four files share one fingerprint, so their whole content decides.
    EXPECT_EQ(stats.filesHashedWhole, 4);
    EXPECT_EQ(stats.bytesRead, 4 * 2 * kEdge + 4 * kBig);
}

TEST(OrderEqualSizeRuns, UniqueFingerprintsAreReadNoFurther) {
    TempTree tree;
    writeBig(tree, "A", 'x', 'm');
    writeBig(tree, "B", 'y', 'm');
    writeBig(tree, "A2", 'x', 'm');
    writeBig(tree, "C", 'z', 'm');
    FileEntries entries = run(tree, {"A", "B", "A2", "C"}, kBig);
    const OrderingStats stats = orderEqualSizeRuns(entries, {});
    EXPECT_EQ(namesOf(entries, tree), (std::vector<std::string>{"A", "A2", "B", "C"}));
    EXPECT_EQ(stats.filesFingerprinted, 4);
    EXPECT_EQ(stats.filesHashedWhole, 0);
    EXPECT_EQ(stats.bytesRead, 4 * 2 * kEdge);
}

TEST(OrderEqualSizeRuns, SmallFilesAreReadOnceAndRunsOfTwoNotAtAll) {
    TempTree tree;
    tree.writeFile("s1", "one");
    tree.writeFile("s2", "two");
    tree.writeFile("s3", "one");
    tree.writeFile("s4", "one");
    tree.writeFile("p1", "pair-x");
    tree.writeFile("p2", "pair-y");
    FileEntries entries = run(tree, {"p1", "p2"}, 6);
    FileEntries small = run(tree, {"s1", "s2", "s3", "s4"}, 3);
    entries.insert(entries.end(), small.begin(), small.end());
    const OrderingStats stats = orderEqualSizeRuns(entries, {});
    EXPECT_EQ(namesOf(entries, tree), (std::vector<std::string>{"p1", "p2", "s1", "s3", "s4", "s2"}));
    EXPECT_EQ(stats.bytesRead, 4 * 3);
    EXPECT_EQ(stats.filesHashedWhole, 0);
}

TEST(OrderEqualSizeRuns, SeveralRunsInOneListAreEachOrderedOnTheirOwnFiles) {
    TempTree tree;
    // Largest first, as the candidates come: a split archive, unique ends, a run of two, small files.
    constexpr std::int64_t kLarger = kBig + 1;
    for (const char* name : {"a.001", "b.001"}) writeBig(tree, name, 'a', '1', kLarger);
    for (const char* name : {"a.002", "b.002"}) writeBig(tree, name, 'a', '2', kLarger);
    writeBig(tree, "A", 'x', 'm');
    writeBig(tree, "B", 'y', 'm');
    writeBig(tree, "A2", 'x', 'm');
    writeBig(tree, "B2", 'y', 'n');  // same ends as B: only two share them, so not read whole
    tree.writeFile("p1", "pair-x");
    tree.writeFile("p2", "pair-x");
    for (const char* name : {"s1", "s3"}) tree.writeFile(name, "one");
    tree.writeFile("s2", "two");

    FileEntries entries = run(tree, {"a.001", "a.002", "b.001", "b.002"}, kLarger);
    for (const auto& [names, size] : std::vector<std::pair<std::vector<std::string>, std::int64_t>>{
             {{"A", "B", "A2", "B2"}, kBig}, {{"p2", "p1"}, 6}, {{"s1", "s2", "s3"}, 3}}) {
        const FileEntries more = run(tree, names, size);
        entries.insert(entries.end(), more.begin(), more.end());
    }
    const OrderingStats stats = orderEqualSizeRuns(entries, {});
    EXPECT_EQ(namesOf(entries, tree), (std::vector<std::string>{"a.001", "b.001", "a.002", "b.002", "A", "A2", "B",
                                                                "B2", "p2", "p1", "s1", "s3", "s2"}));
    EXPECT_EQ(stats.filesFingerprinted, 11);
    EXPECT_EQ(stats.filesHashedWhole, 4);
    EXPECT_EQ(stats.bytesRead, 8 * 2 * kEdge + 4 * kLarger + 3 * 3);
}

TEST(OrderEqualSizeRuns, KnownKeysAreUsedInsteadOfReadingAndTheMovesAreReported) {
    TempTree tree;
    for (const char* name : {"a.001", "b.001"}) writeBig(tree, name, 'a', '1');
    for (const char* name : {"a.002", "b.002"}) writeBig(tree, name, 'a', '2');
    tree.writeFile("p1", "pair");
    tree.writeFile("p2", "pair");
    FileEntries given = run(tree, {"a.001", "a.002", "b.001", "b.002"}, kBig);
    const FileEntries pair = run(tree, {"p1", "p2"}, 4);
    given.insert(given.end(), pair.begin(), pair.end());

    FileEntries entries = given;
    std::vector<ContentKeys> keys(entries.size());
    std::vector<std::size_t> origin;
    const OrderingStats first = orderEqualSizeRuns(entries, {}, &keys, &origin);
    EXPECT_EQ(origin, (std::vector<std::size_t>{0, 2, 1, 3, 4, 5}));
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].path, given[origin[i]].path);
    // The run's keys were taken and handed back; the run of two has none.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(keys[i].fingerprintKnown && keys[i].wholeKnown) << i;
    EXPECT_FALSE(keys[4].fingerprintKnown || keys[5].fingerprintKnown);
    EXPECT_GT(first.bytesRead, 0);

    // Given every key, the same order comes out and nothing is read.
    FileEntries again = given;
    const OrderingStats second = orderEqualSizeRuns(again, {}, &keys, &origin);
    EXPECT_EQ(namesOf(again, tree), namesOf(entries, tree));
    EXPECT_EQ(second.bytesRead, 0);
}

TEST(OrderEqualSizeRuns, UnreadableFilesStayAloneAndAStopChangesNothing) {
    TempTree tree;
    tree.writeFile("A", "aaaa");
    tree.writeFile("B", "bbbb");
    tree.writeFile("A2", "aaaa");
    FileEntries entries = run(tree, {"A", "gone", "B", "A2"}, 4);
    orderEqualSizeRuns(entries, {});
    EXPECT_EQ(namesOf(entries, tree), (std::vector<std::string>{"A", "A2", "gone", "B"}));

    FileEntries stopped = run(tree, {"A", "B", "A2"}, 4);
    std::stop_source stop;
    stop.request_stop();
    const OrderingStats stats = orderEqualSizeRuns(stopped, stop.get_token());
    EXPECT_EQ(namesOf(stopped, tree), (std::vector<std::string>{"A", "B", "A2"}));
    EXPECT_EQ(stats.bytesRead, 0);
}

}  // namespace
}  // namespace lanjing
