// End to end as a user would: the program started as main.cpp starts it, on the benchmark's
// tiny generated tree presented as a drive, with a folder added from the drive list's menu, a
// folder inside it excluded and a folder inside the drive dropped on the list; a search at "10 MB" with the real python3, the results checked
// against the tree's manifest, F5, one file of a pair moved to the trash, and "打开已有数据库"
// afterwards.
#include <gtest/gtest.h>

// Before the Qt headers, whose "signals" keyword GIO's headers use as a name.
#include <gio/gio.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "job/control_names.h"
#include "app/folder_items.h"
#include "app/qt_desktop_program.h"
#include "app_qt/private_session.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/qt_window_runtime.h"
#include "support/drive_fixture.h"
#include "support/temp_tree.h"
#include "ui/main/main_window.h"
#include "ui/results/group_shading.h"

namespace lanjing {
namespace {

using testing::PrivateSession;
using testing::readFile;

// Long enough for the tree to be written and searched on a busy machine; the run takes seconds.
constexpr int kJobTimeoutMs = 120000;

QString q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QWidget* visibleWindow(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == QString::fromUtf8(name)) return widget;
    return nullptr;
}

// The true duplicate groups of a generated tree, as its manifest gives them.
struct Manifest {
    struct Group {
        std::string set;
        std::vector<int> files;  // file ids; the names of one inode (hard links) are one file
    };
    std::vector<Group> groups;
    std::map<std::string, int> fileOfPath;  // every full path of every large file
    std::map<int, std::vector<std::string>> pathsOfFile;

    const Group& group(const std::string& set) const {
        for (const Group& g : groups)
            if (g.set == set) return g;
        throw std::runtime_error("no group " + set);
    }
    std::size_t fileCount() const {
        std::size_t count = 0;
        for (const Group& g : groups) count += g.files.size();
        return count;
    }
};

Manifest readManifest(const std::string& treeDir) {
    Manifest manifest;
    QFile file(q(treeDir + "manifest.json"));
    if (!file.open(QIODevice::ReadOnly)) return manifest;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const std::string drive = treeDir + root["root"].toString().toStdString() + "/";
    for (const QJsonValue entry : root["files"].toArray()) {
        const int id = entry["id"].toInt();
        for (const QJsonValue name : entry["paths"].toArray()) {
            const std::string path = drive + QByteArray::fromHex(name["hex"].toString().toLatin1()).toStdString();
            manifest.fileOfPath[path] = id;
            manifest.pathsOfFile[id].push_back(path);
        }
    }
    for (const QJsonValue entry : root["groups"].toArray()) {
        Manifest::Group group{entry["set"].toString().toStdString(), {}};
        for (const QJsonValue id : entry["files"].toArray()) group.files.push_back(id.toInt());
        manifest.groups.push_back(group);
    }
    return manifest;
}

// One row of the results list: the exact path bytes (folder and name columns), the group
// number and the shade it is drawn with.
struct ResultRow {
    std::string path;
    std::string group;
    QColor shade;
    bool operator==(const ResultRow&) const = default;
};

std::vector<ResultRow> readRows(QtWindowRuntime& runtime, const QTableWidget& list) {
    std::vector<ResultRow> rows;
    for (int row = 0; row < list.rowCount(); ++row)
        rows.push_back({runtime.cellText(controls::kResultsList, row, 2) + runtime.cellText(controls::kResultsList, row, 0),
                        runtime.cellText(controls::kResultsList, row, 3), groupShade(list, row)});
    return rows;
}

// The rows list every file of the expected groups once and nothing else; the files of each
// group stand together under a group number of their own, and the shade alternates between
// white and grey from one group to the next.
::testing::AssertionResult rowsMatchGroups(const std::vector<ResultRow>& rows, const Manifest& manifest,
                                           const std::vector<Manifest::Group>& expected) {
    std::map<int, std::size_t> groupOfFile;
    for (std::size_t g = 0; g < expected.size(); ++g)
        for (const int id : expected[g].files) groupOfFile[id] = g;
    std::set<int> listed;
    std::map<std::size_t, std::string> numberOfGroup;
    std::set<std::string> numbersTaken;
    std::optional<std::size_t> previous;
    bool grey = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const ResultRow& row = rows[r];
        const auto file = manifest.fileOfPath.find(row.path);
        if (file == manifest.fileOfPath.end() || !groupOfFile.contains(file->second))
            return ::testing::AssertionFailure() << "row " << r << " lists a file of no expected group: " << row.path;
        if (!listed.insert(file->second).second)
            return ::testing::AssertionFailure() << "row " << r << " lists a file a second time: " << row.path;
        const std::size_t group = groupOfFile[file->second];
        if (group != previous) {
            if (numberOfGroup.contains(group))
                return ::testing::AssertionFailure() << "row " << r << ": the rows of group " << expected[group].set
                                                     << " are not together";
            if (!numbersTaken.insert(row.group).second)
                return ::testing::AssertionFailure() << "row " << r << ": group number " << row.group
                                                     << " is given to two groups";
            numberOfGroup[group] = row.group;
            if (previous) grey = !grey;
            previous = group;
        } else if (row.group != numberOfGroup[group]) {
            return ::testing::AssertionFailure() << "row " << r << ": group " << expected[group].set
                                                 << " under two numbers";
        }
        if (row.shade != (grey ? kGroupShadeGrey : kGroupShadeWhite))
            return ::testing::AssertionFailure() << "row " << r << " of group " << expected[group].set
                                                 << " is drawn " << row.shade.name().toStdString() << ", not "
                                                 << (grey ? "grey" : "white");
    }
    for (const auto& [id, group] : groupOfFile)
        if (!listed.contains(id))
            return ::testing::AssertionFailure() << "a file of group " << expected[group].set
                                                 << " is missing: " << manifest.pathsOfFile.at(id).front();
    return ::testing::AssertionSuccess();
}

// Answers the next modal message box with one of its buttons, from a 10 ms timer that runs
// inside the box's own event loop; stops looking when destroyed.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton button) {
        QObject::connect(&timer_, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            timer_.stop();
            text_ = box->text();
            answered_ = true;
            if (QAbstractButton* pressed = box->button(button)) QTest::mouseClick(pressed, Qt::LeftButton);
            else box->reject();
        });
        timer_.start(10);
    }
    bool answered() const { return answered_; }
    const QString& text() const { return text_; }

private:
    QTimer timer_;
    QString text_;
    bool answered_ = false;
};

// Runs a script on the modal results window once its list is filled, then closes the window
// (also when the script stopped at a failed check). The script runs from a timer inside the
// window's event loop.
class ResultsWindowVisit {
public:
    ResultsWindowVisit(QtWindowRuntime& runtime, std::function<void(QTableWidget&)> script)
        : runtime_(runtime), script_(std::move(script)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(20);
    }
    // The window was visited and has closed.
    bool done() const { return visited_ && !visibleWindow(controls::kResultsWindow); }

private:
    void poll() {
        auto* window = qobject_cast<QDialog*>(visibleWindow(controls::kResultsWindow));
        if (!window || !runtime_.caption(controls::kResultsStatus).starts_with("导入完毕")) return;
        timer_.stop();
        script_(*window->findChild<QTableWidget*>(QString::fromUtf8(controls::kResultsList)));
        visited_ = true;
        window->close();
    }

    QtWindowRuntime& runtime_;
    std::function<void(QTableWidget&)> script_;
    QTimer timer_;
    bool visited_ = false;
};

// A click on the check box of a check-list item, where the style draws it.
void clickCheckIndicator(QListWidget& list, int row) {
    QListWidgetItem* item = list.item(row);
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.rect = list.visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text();
    option.checkState = item->checkState();
    const QRect box = list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.center());
}

// A right click on the drive list's item (below the items for -1), then a click on an entry of
// the menu that opens. False when the menu or the entry is missing.
bool pickFromDriveListMenu(QListWidget& list, int item, const char* entry) {
    const QPoint at = item >= 0 ? list.visualItemRect(list.item(item)).center() : QPoint(5, list.viewport()->height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &event);
    QMenu* menu = list.findChild<QMenu*>();
    if (!menu || !menu->isVisible()) return false;
    QAction* picked = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QString::fromUtf8(entry)) picked = action;
    if (picked) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(picked).center());
    delete menu;
    return picked != nullptr;
}

// A click on the first cell of a row of the results list.
void clickRow(QTableWidget& list, int row) {
    list.scrollToItem(list.item(row, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row, 0)).center());
}

int rowOf(const std::vector<ResultRow>& rows, const std::string& path) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].path == path) return static_cast<int>(r);
    return -1;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool summaryShown(QtWindowRuntime& runtime) {
    static const std::regex elapsed("耗时 [0-9]+ 秒 完成！");
    return std::regex_match(runtime.caption(controls::kLabel1), elapsed);
}

// Three copies, one moved to the user's trash: a search over a folder that holds the trash finds
// the two others as one group, and deleting both warns that no copy of the group would be left.
TEST(EndToEnd, ATrashedCopyIsNeitherListedNorCountedAsKept) {
    testing::TempTree tree;
    const std::int64_t size = 11 << 20;
    const std::vector<std::string> kept{tree.writeFilled("copies/a.bin", size, 'T'),
                                        tree.writeFilled("copies/b.bin", size, 'T')};
    const std::string doomed = tree.writeFilled("copies/c.bin", size, 'T');
    GFile* file = g_file_new_for_path(doomed.c_str());
    const bool trashed = g_file_trash(file, nullptr, nullptr);
    g_object_unref(file);
    ASSERT_TRUE(trashed);
    ASSERT_FALSE(pathExists(doomed));
    // The session's own trash, inside the folder that will be searched.
    const std::string trash = PrivateSession::instance().trashDir();
    ASSERT_EQ(readFile(trash + "files/c.bin"), readFile(kept[0]));

    testing::DriveFixture fixture(tree);  // no drive at all
    std::string programDir = tree.makeDir("program");
    programDir.pop_back();
    ASSERT_TRUE(writeIniValue(programDir + "/岚镜重复文件-配置.ini", "配置", "首次使用", "否"));
    DesktopSetup setup;
    setup.programDir = programDir;
    setup.systemRoot = fixture.root();
    DesktopProgram program(setup);
    ASSERT_TRUE(program.start());
    MainWindow& window = program.window();
    QtWindowRuntime& runtime = program.runtime();

    std::string session = PrivateSession::instance().root();
    session.pop_back();
    window.setFolderChooser([&](QWidget*, const QString&) { return QFile::decodeName(QByteArray::fromStdString(session)); });
    auto* drives = window.findChild<QListWidget*>(QString::fromUtf8(controls::kDriveList));
    ASSERT_TRUE(pickFromDriveListMenu(*drives, -1, "添加文件夹…"));
    ASSERT_EQ(program.state().selectedDrives, std::vector<std::string>{session});
    auto* sizes = window.findChild<QComboBox*>(QString::fromUtf8(controls::kSizeCombo));
    sizes->setCurrentIndex(sizes->count() - 1);
    ASSERT_EQ(sizes->currentText(), QStringLiteral("10 MB"));

    QString warning;
    ResultsWindowVisit visit(runtime, [&](QTableWidget& list) {
        const std::vector<ResultRow> rows = readRows(runtime, list);
        ASSERT_EQ(rows.size(), 2u);
        const std::set<std::string> listed{rows[0].path, rows[1].path};
        EXPECT_EQ(listed, std::set<std::string>(kept.begin(), kept.end()));
        EXPECT_EQ(rows[0].group, rows[1].group);
        clickRow(list, 0);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, list.visualItemRect(list.item(1, 0)).center());
        ASSERT_EQ(runtime.selectedRows(controls::kResultsList), (std::vector<int>{0, 1}));
        BoxAnswerer no(QMessageBox::No);
        QTest::keyClick(&list, Qt::Key_Delete);
        EXPECT_TRUE(no.answered());
        warning = no.text();
    });
    QTest::mouseClick(window.findChild<QPushButton*>(QString::fromUtf8(controls::kStart)), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visit.done(); }, kJobTimeoutMs)) << runtime.caption(controls::kLabel1) << " " << runtime.caption(controls::kLabel2);
    EXPECT_EQ(warning, QStringLiteral("确定要将选中的 2 个文件移到回收站吗？\n其中 1 组的文件将不再保留任何副本！"));
    for (const std::string& path : kept) EXPECT_TRUE(pathExists(path)) << path;
    // Not closed: closing ends the application's event loops, which the next test's windows need.
}

TEST(EndToEnd, SearchCheckRefreshTrashAndOpenTheDatabaseAgain) {
    testing::TempTree tree;
    QProcess maker;
    maker.start(QStringLiteral("python3"),
                {QStringLiteral(LANJING_SOURCE_DIR "/bench/make-tree"), "tiny", "--out", q(tree.path("tree"))});
    ASSERT_TRUE(maker.waitForFinished(kJobTimeoutMs));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
    const std::string treeDir = tree.path("tree/");
    Manifest manifest = readManifest(treeDir);
    ASSERT_GE(manifest.groups.size(), 3u);
    const std::string drive = treeDir + "root";

    // A folder beside the drive, searched like one: a pair of copies, and a third copy in a
    // folder inside it that is excluded.
    const std::string extra = tree.makeDir("extra 文件夹");
    const std::string excluded = tree.makeDir("extra 文件夹/跳过");
    const std::int64_t extraSize = 11 << 20;
    const std::vector<std::string> extraPair{tree.writeFilled("extra 文件夹/a.bin", extraSize, 'E'),
                                             tree.writeFilled("extra 文件夹/子/b.bin", extraSize, 'E')};
    tree.writeFilled("extra 文件夹/跳过/c.bin", extraSize, 'E');
    Manifest::Group extraGroup{"extra", {}};
    for (const std::string& path : extraPair) {
        const int id = 1000000 + static_cast<int>(extraGroup.files.size());
        extraGroup.files.push_back(id);
        manifest.fileOfPath[path] = id;
        manifest.pathsOfFile[id].push_back(path);
    }
    manifest.groups.push_back(extraGroup);

    testing::DriveFixture fixture(tree);
    fixture.addMount(drive, "ext4", "/dev/sdb1", "8:17");
    std::string programDir = tree.makeDir("program");
    programDir.pop_back();
    const std::string ini = programDir + "/岚镜重复文件-配置.ini";
    ASSERT_TRUE(writeIniValue(ini, "配置", "首次使用", "否"));

    DesktopSetup setup;
    setup.programDir = programDir;
    setup.systemRoot = fixture.root();
    DesktopProgram program(setup);
    {
        BoxAnswerer notice(QMessageBox::Ok);
        ASSERT_TRUE(program.start());
        EXPECT_FALSE(notice.answered()) << "the first use is over, yet a box came: " << notice.text().toStdString();
    }
    ASSERT_EQ(program.state().tempDir, PrivateSession::instance().root() + "runtime/lanjing/");
    MainWindow& window = program.window();
    QtWindowRuntime& runtime = program.runtime();

    // The user ticks the drive, picks "10 MB" with the keyboard and starts.
    auto* drives = window.findChild<QListWidget*>(QString::fromUtf8(controls::kDriveList));
    ASSERT_EQ(drives->count(), 1);
    clickCheckIndicator(*drives, 0);
    ASSERT_EQ(drives->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(program.state().selectedDrives, std::vector<std::string>{drive});

    // The folder is added and the one inside it excluded through the list's menu and the dialog.
    std::vector<std::string> answers{extra, excluded};
    window.setFolderChooser([&](QWidget*, const QString&) {
        const std::string answer = answers.empty() ? std::string() : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return QFile::decodeName(QByteArray::fromStdString(answer));
    });
    ASSERT_TRUE(pickFromDriveListMenu(*drives, -1, "添加文件夹…"));
    ASSERT_TRUE(pickFromDriveListMenu(*drives, 0, "排除文件夹…"));
    const std::string extraFolder = extra.substr(0, extra.size() - 1);
    const std::string excludedFolder = excluded.substr(0, excluded.size() - 1);
    ASSERT_EQ(drives->count(), 3);
    EXPECT_EQ(runtime.checkListText(controls::kDriveList, 1), extraFolder + " 文件夹");
    EXPECT_EQ(drives->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(runtime.checkListText(controls::kDriveList, 2), excludedFolder + " 排除");
    EXPECT_FALSE(drives->item(2)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(program.state().selectedDrives, (std::vector<std::string>{drive, extraFolder}));

    // A folder inside the ticked drive is dropped on the list from a file manager: its files
    // are still listed once.
    const std::string pairPath = manifest.pathsOfFile.at(manifest.group("pair").files[0]).front();
    const std::string inside = pairPath.substr(0, pairPath.rfind('/'));
    gchar* uri = g_filename_to_uri(inside.c_str(), nullptr, nullptr);
    QMimeData dragged;
    dragged.setData(QStringLiteral("text/uri-list"), QByteArray(uri) + "\r\n");
    g_free(uri);
    const QPoint onList = drives->viewport()->rect().center();
    QDragEnterEvent enter(onList, Qt::CopyAction | Qt::LinkAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(drives->viewport(), &enter);
    QDropEvent drop(onList, Qt::CopyAction | Qt::LinkAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(drives->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(runtime.checkListText(controls::kDriveList, 2), inside + " 文件夹");
    EXPECT_EQ(program.state().selectedDrives, (std::vector<std::string>{drive, extraFolder, inside}));
    auto* sizes = window.findChild<QComboBox*>(QString::fromUtf8(controls::kSizeCombo));
    sizes->setFocus();
    QTest::keyClick(sizes, Qt::Key_End);
    ASSERT_EQ(sizes->currentText(), QStringLiteral("10 MB"));

    const Manifest::Group& pair = manifest.group("pair");
    std::vector<Manifest::Group> remaining;
    for (const Manifest::Group& group : manifest.groups)
        if (group.set != "pair") remaining.push_back(group);
    const std::size_t allFiles = manifest.fileCount();
    const std::size_t remainingFiles = allFiles - pair.files.size();

    std::string trashed;
    std::string partner;
    ResultsWindowVisit firstVisit(runtime, [&](QTableWidget& list) {
        const std::vector<ResultRow> rows = readRows(runtime, list);
        EXPECT_TRUE(rowsMatchGroups(rows, manifest, manifest.groups));
        EXPECT_EQ(runtime.caption(controls::kResultsStatus), "导入完毕，共有 " + std::to_string(allFiles) + " 项");

        // F5 on a list whose files are all still there keeps every row as it was.
        QTest::keyClick(&list, Qt::Key_F5);
        EXPECT_EQ(readRows(runtime, list), rows);
        EXPECT_EQ(runtime.caption(controls::kResultsStatus), "刷新完毕，共有 " + std::to_string(allFiles) + " 项");

        // One file of the pair goes to the trash: its row is selected and Delete pressed.
        const int first = rowOf(rows, manifest.pathsOfFile.at(pair.files[0]).front());
        const int second = rowOf(rows, manifest.pathsOfFile.at(pair.files[1]).front());
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
        trashed = rows[second].path;
        partner = rows[first].path;
        clickRow(list, second);
        ASSERT_EQ(runtime.selectedRows(controls::kResultsList), std::vector<int>{second});
        {
            BoxAnswerer yes(QMessageBox::Yes);
            QTest::keyClick(&list, Qt::Key_Delete);
            EXPECT_TRUE(yes.answered());
            EXPECT_EQ(yes.text(), QStringLiteral("确定要将选中的 1 个文件移到回收站吗？"));
        }
        // Only its row goes; the partner still stands for the group, so every shade stays.
        std::vector<ResultRow> withoutTrashed = rows;
        withoutTrashed.erase(withoutTrashed.begin() + second);
        EXPECT_EQ(readRows(runtime, list), withoutTrashed);
        EXPECT_FALSE(pathExists(trashed));
        const std::string trash = PrivateSession::instance().trashDir();
        const std::string inTrash = readFile(trash + "files/" + baseName(trashed));
        EXPECT_TRUE(!inTrash.empty() && inTrash == readFile(partner))
            << "the trash holds " << inTrash.size() << " bytes under " << baseName(trashed);
        EXPECT_TRUE(pathExists(trash + "info/" + baseName(trashed) + ".trashinfo"));

        // F5 then drops the partner, left alone in its group; every other group stays whole.
        QTest::keyClick(&list, Qt::Key_F5);
        EXPECT_TRUE(rowsMatchGroups(readRows(runtime, list), manifest, remaining));
        EXPECT_TRUE(pathExists(partner));
        EXPECT_EQ(runtime.caption(controls::kResultsStatus), "刷新完毕，共有 " + std::to_string(remainingFiles) + " 项");
    });
    QTest::mouseClick(window.findChild<QPushButton*>(QString::fromUtf8(controls::kStart)), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstVisit.done(); }, kJobTimeoutMs)) << runtime.caption(controls::kLabel1);
    EXPECT_TRUE(summaryShown(runtime)) << runtime.caption(controls::kLabel1);
    EXPECT_EQ(runtime.caption(controls::kLabel2), "找到 " + std::to_string(allFiles) + " 个重复项目。");
    ASSERT_FALSE(trashed.empty());

    // "打开已有数据库" compares the last search's database again: the trashed file is gone, so
    // its group is, and every other group is found again.
    ASSERT_FALSE(runtime.isDisabled(controls::kOpenDatabase));
    ResultsWindowVisit secondVisit(runtime, [&](QTableWidget& list) {
        EXPECT_TRUE(rowsMatchGroups(readRows(runtime, list), manifest, remaining));
    });
    QTest::mouseClick(window.findChild<QPushButton*>(QString::fromUtf8(controls::kOpenDatabase)), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondVisit.done(); }, kJobTimeoutMs)) << runtime.caption(controls::kLabel1);
    EXPECT_TRUE(summaryShown(runtime)) << runtime.caption(controls::kLabel1);
    EXPECT_EQ(runtime.caption(controls::kLabel2), "找到 " + std::to_string(remainingFiles) + " 个重复项目。");

    // Idle again: the drive and the folder are unticked, and both folders are kept for the next start.
    EXPECT_TRUE(program.state().selectedDrives.empty());
    EXPECT_EQ(drives->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(drives->item(2)->checkState(), Qt::Unchecked);
    window.close();
    EXPECT_EQ(readIniValue(ini, "配置", "首次使用"), "否");
    AppState next;
    next.programDir = programDir;
    loadFolderLists(next);
    EXPECT_EQ(next.folderTexts, (std::vector<std::string>{extraFolder, inside}));
    EXPECT_EQ(next.excludedTexts, std::vector<std::string>{excludedFolder});
}

}  // namespace
}  // namespace lanjing
