// The trash confirmation as a safety net: a question that would leave a group without a copy
// answers No to Enter, the warning counts groups already down to one row, and the status label
// tells how many files went and how many rows are left.
#include <QTest>

#include "platform/paths.h"
#include "ui/results/results_fixture.h"

namespace lanjing::testing {
namespace {

TEST_F(ResultsWindowTest, TheDefaultButtonIsNoOnlyWhenAGroupWouldLoseItsLastCopy) {
    open(files({"1", "1", "2", "2", "2"}));
    const std::pair<std::vector<int>, bool> cases[] = {
        {{0}, true},           // group 1 keeps a copy
        {{0, 2, 3}, true},     // both groups keep a copy
        {{0, 1}, false},       // group 1 would keep none
        {{2, 3, 4}, false},    // group 2 would keep none
        {{0, 1, 2}, false},
    };
    for (const auto& [rows, defaultYes] : cases) {
        select(rows);
        BoxAnswerer boxes({false});
        controller().onDeleteToRecycleBin();
        ASSERT_EQ(boxes.defaultAccepts.size(), 1u);
        EXPECT_EQ(boxes.defaultAccepts[0], defaultYes) << boxes.texts[0];
    }
    EXPECT_EQ(list().rowCount(), 5);
}

TEST_F(ResultsWindowTest, EnterTrashesOnlyWhenEveryGroupKeepsACopy) {
    const FileEntries entries = files({"1", "1", "2", "2"});
    open(entries);

    // The whole of group 1: Enter answers No and nothing moves.
    select({0, 1});
    {
        BoxAnswerer refused({});
        refused.pressEnter = true;
        QTest::keyClick(&list(), Qt::Key_Delete);
        ASSERT_EQ(refused.texts.size(), 1u);
    }
    EXPECT_TRUE(shell_.trashCalls.empty());
    EXPECT_TRUE(pathExists(entries[0].path));
    EXPECT_TRUE(pathExists(entries[1].path));
    EXPECT_EQ(list().rowCount(), 4);

    // One file of group 2: Enter answers Yes.
    select({2});
    BoxAnswerer accepted({});
    accepted.pressEnter = true;
    QTest::keyClick(&list(), Qt::Key_Delete);
    ASSERT_EQ(accepted.texts.size(), 1u);
    EXPECT_FALSE(pathExists(entries[2].path));
    EXPECT_EQ(list().rowCount(), 3);
}

TEST_F(ResultsWindowTest, AGroupDownToOneRowIsWarnedAboutBeforeItsLastFileGoes) {
    const FileEntries entries = files({"1", "1", "2", "2", "3", "3"});
    open(entries);
    select({1, 3});
    {
        BoxAnswerer first({true});
        controller().onDeleteToRecycleBin();
    }
    ASSERT_EQ(groups(), (std::vector<std::string>{"1", "2", "3", "3"}));

    // Before any F5: the last row of group 1, alone or with a row of a group that keeps a copy,
    // and the last rows of groups 1 and 2 together.
    const std::pair<std::vector<int>, std::string> cases[] = {
        {{0}, "确定要将选中的 1 个文件移到回收站吗？\n其中 1 组的文件将不再保留任何副本！"},
        {{0, 2}, "确定要将选中的 2 个文件移到回收站吗？\n其中 1 组的文件将不再保留任何副本！"},
        {{0, 1}, "确定要将选中的 2 个文件移到回收站吗？\n其中 2 组的文件将不再保留任何副本！"},
        {{2}, "确定要将选中的 1 个文件移到回收站吗？"},
    };
    for (const auto& [rows, question] : cases) {
        select(rows);
        BoxAnswerer boxes({false});
        QTest::keyClick(&list(), Qt::Key_Delete);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], question);
    }
    EXPECT_EQ(list().rowCount(), 4);
    EXPECT_TRUE(pathExists(entries[0].path));
    EXPECT_TRUE(pathExists(entries[2].path));
}

TEST_F(ResultsWindowTest, AfterATrashTheLabelTellsWhatWentAndWhatIsLeft) {
    const FileEntries entries = files({"1", "1", "2", "2", "3", "3"});
    open(entries);
    shell_.refuse = {entries[4].path};
    select({0, 2, 4});
    {
        BoxAnswerer boxes({true, true});
        controller().onDeleteToRecycleBin();
        EXPECT_EQ(caption(), "已移到回收站 2 个文件，剩余 4 项");
    }

    // Refused at the question: the label keeps the selection's summary.
    select({1});
    {
        BoxAnswerer refused({false});
        controller().onDeleteToRecycleBin();
        EXPECT_EQ(caption(), "已选中 1 个文件，共 4 字节");
    }

    // Every file refused by the trash: none went.
    shell_.refuse = {entries[5].path};
    select({3});
    BoxAnswerer failed({true, true});
    controller().onDeleteToRecycleBin();
    EXPECT_EQ(caption(), "已移到回收站 0 个文件，剩余 4 项");
}

}  // namespace
}  // namespace lanjing::testing
