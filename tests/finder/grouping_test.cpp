// Grouping: confirmed chains become groups numbered 1, 2, 3 in list order; and findDuplicates
// end to end on real files with a real python3.
#include "finder/grouping.h"

#include <gtest/gtest.h>

#include "finder/candidates.h"
#include "finder/finder_fixture.h"
#include "platform/paths.h"

namespace lanjing {
namespace {

using testing::FinderFixture;

// "name:group" for every entry left, in list order.
std::vector<std::string> survivors(const FileEntries& entries, const std::string& prefix = "") {
    // Also checks that every entry left carries mark 2, so a survivor with any other mark fails
    // the test. The prefix is cut by its length alone, so each path is assumed to start with it.
    std::vector<std::string> result;
    for (const FileEntry& entry : entries) {
        EXPECT_EQ(entry.mark, 2);
        result.push_back(entry.path.substr(prefix.size()) + ":" + entry.group);
    }
    return result;
}

// Results are consumed in list order, one per neighbouring pair inside each run of equal size. In
// example 1 the run 20,20 takes the first result (1), so E1 and E2 form group 1; the run 10,10,10
// takes 0 for E3-E4 and 1 for E4-E5, so only E4 and E5 form group 2. In example 3 the first run is
// refused, and the next two runs still become groups 1 and 2, so numbers count groups, not runs.
TEST(ApplyPairResults, WorkedExamplesGroupByConfirmedChain) {
    struct Case {
        std::string name;
        std::vector<std::int64_t> sizes;  // entries are named E1, E2, ...
        std::vector<int> pairResults;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"example 1", {20, 20, 10, 10, 10}, {1, 0, 1}, {"E1:1", "E2:1", "E4:2", "E5:2"}},
        {"example 2, 1 1", {8, 8, 8}, {1, 1}, {"E1:1", "E2:1", "E3:1"}},
        {"example 2, 1 0", {8, 8, 8}, {1, 0}, {"E1:1", "E2:1"}},
        {"example 2, 0 1", {8, 8, 8}, {0, 1}, {"E2:1", "E3:1"}},
        {"example 2, 0 0", {8, 8, 8}, {0, 0}, {}},
        {"example 3", {9, 9, 7, 7, 5, 5}, {0, 1, 1}, {"E3:1", "E4:1", "E5:2", "E6:2"}},
        {"A=B, B!=C, C=D", {4, 4, 4, 4}, {1, 0, 1}, {"E1:1", "E2:1", "E3:2", "E4:2"}},
        {"one run of two, equal", {3, 3}, {1}, {"E1:1", "E2:1"}},
        {"one run of two, different", {3, 3}, {0}, {}},
        {"second of two runs", {6, 6, 2, 2}, {0, 1}, {"E3:1", "E4:1"}},
        {"only a confirmed 1 counts", {6, 6, 2, 2}, {7, 1}, {"E3:1", "E4:1"}},
        {"missing results count as different", {6, 6, 2, 2}, {1}, {"E1:1", "E2:1"}},
        {"empty list", {}, {}, {}},
    };
    for (const Case& c : cases) {
        FileEntries entries;
        // Every entry starts with mark 1 and an empty group.
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            entries.push_back(FileEntry{"E" + std::to_string(i + 1), c.sizes[i], 1, ""});
        applyPairResults(entries, c.pairResults);
        // Being grouped and being marked must go together: an entry left at mark 1 has no group,
        // and any other mark comes with one.
        for (const FileEntry& entry : entries) EXPECT_EQ(entry.group.empty(), entry.mark == 1) << c.name;
        keepMarked(entries, 2);
        EXPECT_EQ(survivors(entries), c.expected) << c.name;
    }
}

TEST(FindDuplicates, FindsSplitArchiveCopiesAndNonAdjacentTwins) {
    FinderFixture f;
    const std::string dir = f.tree.makeDir("data");
    // Each part is head, one digit, head: 70000 + 1 + 70000 = 140001 bytes, the size given to all
    // four entries, so parts of one archive differ only in the middle byte.
    const std::string head(70000, 'h');
    // Four parts of one size: a.001 and a.002 share their ends, b.* copy a.*.
    for (const char* name : {"a.001", "b.001"}) f.tree.writeFile(std::string("data/") + name, head + "1" + head);
    for (const char* name : {"a.002", "b.002"}) f.tree.writeFile(std::string("data/") + name, head + "2" + head);
    // Three of another size: A and A2 equal, B between them in list order.
    f.tree.writeFile("data/A", "same-A");
    f.tree.writeFile("data/B", "diff-B");
    f.tree.writeFile("data/A2", "same-A");
    FileEntries entries;
    for (const char* name : {"a.001", "a.002", "b.001", "b.002"}) entries.push_back({dir + name, 140001, 1, ""});
    // B sits between A and A2, so the twins are not neighbours in the given order.
    for (const char* name : {"A", "B", "A2"}) entries.push_back({dir + name, 6, 1, ""});

    findDuplicates(entries, f.ctx);
    EXPECT_EQ(f.progress.phase, kComparingContent);
    // Copies come out side by side, and groups are numbered across the whole list, so the second
    // size's pair gets 3. B has no twin and is dropped.
    EXPECT_EQ(survivors(entries, dir), (std::vector<std::string>{"a.001:1", "b.001:1", "a.002:2", "b.002:2", "A:3", "A2:3"}));
    EXPECT_TRUE(f.window.messageBoxes().empty());
}

TEST(FindDuplicates, AFailedComparisonListsNothing) {
    FinderFixture f;
    FileEntries entries = {{f.tree.writeFile("x", "1"), 1, 1, ""}, {f.tree.writeFile("y", "1"), 1, 1, ""}};
    // A command that cannot be run makes the content comparison fail.
    f.ctx.python = "lanjing-no-such-python";
    findDuplicates(entries, f.ctx);
    // On failure nothing is listed, and the user gets exactly one message box.
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(f.window.messageBoxes().size(), 1u);
}

TEST(FindDuplicates, AStoppedJobEndsEmptyAndSilent) {
    FinderFixture f;
    FileEntries entries = {{f.tree.writeFile("x", "1"), 1, 1, ""}, {f.tree.writeFile("y", "1"), 1, 1, ""}};
    f.ctx.python = "lanjing-no-such-python";
    // The stop is requested before the search starts.
    f.stopSource.request_stop();
    findDuplicates(entries, f.ctx);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(f.window.messageBoxes().empty());
    // With a stop already requested, the run ends with no entries and no message box, and no
    // 2014.py is present in the private temporary directory afterwards.
    EXPECT_FALSE(pathExists(f.tempDir + "2014.py"));
}

}  // namespace
}  // namespace lanjing
