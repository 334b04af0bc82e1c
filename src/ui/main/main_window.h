// The main window: the drive choice, the size choice, the two job buttons, the progress labels
// and the About page. It only lays out controls and forwards their events to handlers; the job
// control behind them talks to the controls through the window runtime.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "ui/window_frame.h"

class QCloseEvent;
class QMenu;
class QTimer;

namespace lanjing {

struct AppState;
class WindowRuntime;

// What the window's events call. Empty handlers are skipped.
struct MainWindowHandlers {
    std::function<void()> onSelectAll;     // 按钮_全选 clicked
    std::function<void()> onSelectNone;    // 按钮_全否 clicked
    std::function<void()> onCheckChanged;  // the user ticked or unticked a drive
    std::function<void()> onStart;         // 按钮_开始 clicked
    std::function<void()> onOpenExisting;  // 按钮_打开数据库 clicked
    std::function<void()> onClose;         // the window is being closed
};

// What the drive list's menu and drops call: a folder to search (chosen or dropped) or to leave
// out, as exact path bytes, and a folder or exclusion item to remove. Empty handlers are skipped.
struct FolderHandlers {
    std::function<void(const std::string& path)> onAddFolder;
    std::function<void(const std::string& path)> onExcludeFolder;
    std::function<void(int item)> onRemoveItem;
};

// Asks the user for a folder under a title; the empty text when none was chosen.
using FolderChooser = std::function<QString(QWidget* parent, const QString& title)>;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // The window's outer size is 340 x 550; its fixed client area leaves room for the frame.
    static constexpr int kOuterWidth = 340;
    static constexpr int kOuterHeight = 550;
    static constexpr int kClientWidth = clientWidthOf(kOuterWidth);
    static constexpr int kClientHeight = clientHeightOf(kOuterHeight);

    // state.programDir must be set: the About page looks for its music file there.
    MainWindow(WindowRuntime& runtime, AppState& state, QWidget* parent = nullptr);

    void setHandlers(MainWindowHandlers handlers);
    void setFolderHandlers(FolderHandlers handlers);
    // The folder dialog behind the drive list's menu; a folder dialog of the platform by default.
    void setFolderChooser(FolderChooser chooser);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildSearchPage(QWidget* page);
    void centreOnScreen();
    void call(const std::function<void()>& handler) const;
    void fillDriveListMenu(QMenu& menu, int item);
    void chooseFolder(const QString& title, const std::function<void(const std::string&)>& handler);

    WindowRuntime& runtime_;
    AppState& state_;
    MainWindowHandlers handlers_;
    FolderHandlers folderHandlers_;
    FolderChooser folderChooser_;
    QTimer* timer_ = nullptr;
};

}  // namespace lanjing
