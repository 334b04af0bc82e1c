// The drive list's right-click menu and folder drops on real widgets offscreen: the menu's
// entries, the folder dialog's answer as bytes, and dropped URIs turned into exact path bytes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>

#include <glib.h>

#include "app/app_state.h"
#include "job/control_names.h"
#include "platform/qt_window_runtime.h"
#include "support/temp_tree.h"
#include "ui/main/main_window.h"

namespace lanjing {
namespace {

struct DriveListTest : ::testing::Test {
    // The window is handed the runtime and state, which are declared before it and so are built
    // first.
    DriveListTest() : window(runtime, state) {
        state.driveTexts = {"/"};
        state.folderTexts = {"/home/anna/照片"};
        state.excludedTexts = {"/home/anna/照片/缓存"};
        // One item each for the drive, the folder and the exclusion, in that order; the
        // exclusion's item, index 2, gets no tick box.
        runtime.checkListAppend(controls::kDriveList, "/ 本地磁盘");
        runtime.checkListAppend(controls::kDriveList, "/home/anna/照片 文件夹");
        runtime.checkListAppend(controls::kDriveList, "/home/anna/照片/缓存 排除");
        runtime.setTickable(controls::kDriveList, 2, false);
        // Each handler records the path or item index it receives, so the tests compare exactly
        // what reached it.
        window.setFolderHandlers({
            .onAddFolder = [this](const std::string& path) { calls.push_back("add " + path); },
            .onExcludeFolder = [this](const std::string& path) { calls.push_back("exclude " + path); },
            .onRemoveItem = [this](int item) { calls.push_back("remove " + std::to_string(item)); },
        });
        // Stands in for the folder dialog: it records the title and returns chosen, where an empty
        // string plays a cancelled dialog.
        window.setFolderChooser([this](QWidget*, const QString& title) {
            titles.push_back(title.toStdString());
            return chosen;
        });
        window.show();
        list = window.findChild<QListWidget*>(QString::fromUtf8(controls::kDriveList));
    }
    ~DriveListTest() override {
        // Menus the last right-click left parented to the window are deleted before the window
        // itself goes.
        for (QMenu* menu : window.findChildren<QMenu*>()) delete menu;
    }

    // Right-clicks the item (or below the items for -1) and returns the menu that opened.
    QMenu* rightClick(int item) {
        // Menus from earlier clicks are deleted first so exactly one is found afterwards; any
        // other count returns null.
        for (QMenu* menu : window.findChildren<QMenu*>()) delete menu;
        // An item is hit at the centre of its rectangle; -1 hits 5 pixels up from the viewport's
        // bottom-left, below the three items, where there is none.
        const QPoint at = item >= 0 ? list->visualItemRect(list->item(item)).center()
                                    : QPoint(5, list->viewport()->height() - 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        const QList<QMenu*> menus = window.findChildren<QMenu*>();
        return menus.size() == 1 ? menus.front() : nullptr;
    }
    static std::vector<std::string> entries(QMenu* menu) {
        std::vector<std::string> texts;
        for (QAction* action : menu->actions()) texts.push_back(action->text().toStdString());
        return texts;
    }
    static QAction* entry(QMenu* menu, const char* text) {
        for (QAction* action : menu->actions())
            if (action->text() == QString::fromUtf8(text)) return action;
        return nullptr;
    }

    // Drops a text/uri-list offering the actions; true when the list took it.
    bool drop(const std::string& uris, Qt::DropActions offered) {
        QMimeData data;
        // The URI list is set as raw bytes, so escapes of bytes that aren't UTF-8 reach the list
        // unchanged.
        data.setData(QStringLiteral("text/uri-list"), QByteArray(uris.data(), static_cast<qsizetype>(uris.size())));
        const QPointF at = list->viewport()->rect().center();
        QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        // A refused drag enter ends the drop before any drop event is sent.
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &dropped);
        // The action the list chose is read off the event after it was handled.
        lastAction = dropped.dropAction();
        return dropped.isAccepted();
    }

    AppState state;
    QtWindowRuntime runtime;
    MainWindow window;
    QListWidget* list = nullptr;
    std::vector<std::string> calls;
    std::vector<std::string> titles;
    QString chosen;
    Qt::DropAction lastAction = Qt::IgnoreAction;
};

TEST_F(DriveListTest, TheMenuOffersRemovalOnFolderAndExclusionItemsOnly) {
    const std::vector<std::string> twoEntries{"添加文件夹…", "排除文件夹…"};
    const std::vector<std::string> threeEntries{"添加文件夹…", "排除文件夹…", "移除此项"};
    // Item 0 is the drive, 1 the folder and 2 the exclusion.
    QMenu* menu = rightClick(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu), twoEntries);
    ASSERT_NE(menu = rightClick(-1), nullptr);
    EXPECT_EQ(entries(menu), twoEntries);
    ASSERT_NE(menu = rightClick(1), nullptr);
    EXPECT_EQ(entries(menu), threeEntries);
    entry(menu, "移除此项")->trigger();
    ASSERT_NE(menu = rightClick(2), nullptr);
    EXPECT_EQ(entries(menu), threeEntries);
    entry(menu, "移除此项")->trigger();
    // Removal reports the index of the item the menu was opened on.
    EXPECT_EQ(calls, (std::vector<std::string>{"remove 1", "remove 2"}));
}

TEST_F(DriveListTest, TheFolderDialogsAnswerReachesItsHandlerAsBytes) {
    // decodeName turns local file name bytes into the QString a dialog would return, so the
    // handler should get the same bytes back.
    chosen = QFile::decodeName("/srv/备份 2024");
    QMenu* menu = rightClick(0);
    ASSERT_NE(menu, nullptr);
    entry(menu, "添加文件夹…")->trigger();
    ASSERT_NE(menu = rightClick(0), nullptr);
    entry(menu, "排除文件夹…")->trigger();
    // An empty answer plays a cancelled dialog: its title is still recorded but no handler is
    // called.
    chosen.clear();  // the dialog cancelled
    ASSERT_NE(menu = rightClick(0), nullptr);
    entry(menu, "添加文件夹…")->trigger();
    EXPECT_EQ(titles, (std::vector<std::string>{"添加文件夹", "排除文件夹", "添加文件夹"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"add /srv/备份 2024", "exclude /srv/备份 2024"}));
}

TEST_F(DriveListTest, DroppedFoldersArriveByTheirExactBytesAndAreNeverMoved) {
    testing::TempTree tree;
    // The folder name holds a space, a percent sign and two bytes that aren't UTF-8; makeDir
    // returns its path with a trailing slash.
    const std::string odd = tree.makeDir("照片 %\xff\xfe");
    tree.writeFile("note.txt", "x");
    // Escapes the root's bytes except unreserved ones and slashes, and with FALSE leaves no UTF-8
    // unescaped, so base is an ASCII file URI ending in a slash.
    gchar* escaped = g_uri_escape_string(tree.root().c_str(), "/", FALSE);
    const std::string base = std::string("file://") + escaped;
    g_free(escaped);

    // The first URI names the odd folder and the second a plain file, which adds nothing; with
    // link offered, link is the action taken.
    ASSERT_TRUE(drop(base + "%E7%85%A7%E7%89%87%20%25%FF%FE\r\n" + base + "note.txt\r\n", Qt::CopyAction | Qt::MoveAction | Qt::LinkAction));
    EXPECT_EQ(lastAction, Qt::LinkAction);
    // The same folder with a trailing slash and no link offered: copy is the action taken.
    ASSERT_TRUE(drop(base + "%E7%85%A7%E7%89%87%20%25%FF%FE/\r\n", Qt::CopyAction | Qt::MoveAction));
    EXPECT_EQ(lastAction, Qt::CopyAction);
    // A drop that could only move the folder is refused.
    EXPECT_FALSE(drop(base + "%E7%85%A7%E7%89%87%20%25%FF%FE\r\n", Qt::MoveAction));
    // The handler gets the folder path without its trailing slash, once for each accepted drop;
    // the refused drop adds nothing.
    const std::string folder = odd.substr(0, odd.size() - 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"add " + folder, "add " + folder}));
}

}  // namespace
}  // namespace lanjing
