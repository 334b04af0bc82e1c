// Candidate loading from a real sorted database, the equal-size filter and keepMarked.
#include "finder/candidates.h"

#include <gtest/gtest.h>

#include "finder/finder_fixture.h"

namespace lanjing {
namespace {

using testing::FinderFixture;

FileEntries bySizes(const std::vector<std::int64_t>& sizes) {
    FileEntries entries;
    for (std::size_t i = 0; i < sizes.size(); ++i) entries.push_back(FileEntry{"E" + std::to_string(i + 1), sizes[i], 0, ""});
    return entries;
}

std::vector<std::string> pathsOf(const FileEntries& entries) {
    std::vector<std::string> paths;
    for (const FileEntry& entry : entries) paths.push_back(entry.path);
    return paths;
}

TEST(MarkEqualSizeNeighbours, KeepsEntriesThatShareTheirSizeWithANeighbour) {
    constexpr std::int64_t k4G = std::int64_t{1} << 32;
    struct Case {
        std::vector<std::int64_t> sizes;
        std::vector<std::string> kept;
        std::int64_t progressTotal;
    };
    const std::vector<Case> cases = {
        {{3, 2, 2, 1}, {"E2", "E3"}, 3},
        {{5, 5, 5}, {"E1", "E2", "E3"}, 2},
        {{3, 2, 1}, {}, 2},
        {{7}, {}, 0},
        {{9, 9, 4, 6, 6, 6}, {"E1", "E2", "E4", "E5", "E6"}, 5},
        {{k4G + 5, 5}, {}, 1},
    };
    for (const Case& c : cases) {
        FinderFixture f;
        FileEntries entries = bySizes(c.sizes);
        markEqualSizeNeighbours(entries, f.ctx);
        EXPECT_EQ(pathsOf(entries), c.kept);
        for (const FileEntry& entry : entries) EXPECT_EQ(entry.mark, 1);
        EXPECT_EQ(f.progress.phase, kFilteringEqualSize);
        EXPECT_EQ(f.progress.progressTotal, c.progressTotal);
        EXPECT_EQ(f.progress.progressIndex, c.progressTotal);
    }
}

TEST(KeepMarked, DropsOtherMarksAndKeepsTheOrder) {
    FileEntries entries = bySizes({1, 2, 3, 4, 5});
    const int marks[] = {1, 0, 1, 1, 0};
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].mark = marks[i];
    keepMarked(entries, 1);
    EXPECT_EQ(pathsOf(entries), (std::vector<std::string>{"E1", "E3", "E4"}));
    keepMarked(entries, 2);
    EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace lanjing
