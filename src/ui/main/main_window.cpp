// The main window's controls at their places, and the wiring of their events to the handlers.
#include "ui/main/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include "app/app_state.h"
#include "job/control_names.h"
#include "platform/qt_program_icon.h"
#include "ui/main/about_page.h"
#include "ui/main/drive_list.h"
#include "ui/main/progress_display.h"
#include "ui/main/tab_page_layout.h"

namespace lanjing {
namespace {

constexpr const char* kTitle = "岚镜-重复文件查找   1.0 ";
constexpr const char* kAddFolder = "添加文件夹…";
constexpr const char* kExcludeFolder = "排除文件夹…";
constexpr const char* kRemoveItem = "移除此项";
constexpr const char* kAddFolderTitle = "添加文件夹";
constexpr const char* kExcludeFolderTitle = "排除文件夹";

// The minimum file sizes offered, with their byte counts (2^20 bytes per MB).
const struct {
    const char* text;
    qint64 bytes;
} kSizeItems[] = {
    {"500 MB", 500LL << 20}, {"300 MB", 300LL << 20}, {"100 MB", 100LL << 20}, {"50 MB", 50LL << 20}, {"10 MB", 10LL << 20},
};

template <typename Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* caption, Qt::Alignment horizontal) {
    auto* label = named(new QLabel(QString::fromUtf8(caption), parent), name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(horizontal | Qt::AlignVCenter);
    return label;
}

}  // namespace

// Builds every control and wires it to a handler, so handlers set later with setHandlers or
// setFolderHandlers take effect without rewiring. The flags ask for a title, system menu, minimize
// and close button but no maximize button, which suits the fixed size below.
MainWindow::MainWindow(WindowRuntime& runtime, AppState& state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      runtime_(runtime),
      state_(state),
      folderChooser_([](QWidget* parent, const QString& title) { return QFileDialog::getExistingDirectory(parent, title); }) {
    setObjectName(QString::fromUtf8(controls::kMainWindow));
    setWindowTitle(QString::fromUtf8(kTitle));
    setWindowIcon(programIcon());
    // The client size is derived from the 340 x 550 outer size, so the window cannot be resized
    // and the hard-coded geometries below stay valid.
    setFixedSize(kClientWidth, kClientHeight);
    // The positions and sizes were made for 宋体 at 12 pixels; the system's CJK font stands in
    // where it is missing.
    QFont songti(QStringLiteral("宋体"));
    songti.setPixelSize(12);
    setFont(songti);

    auto* tabs = named(new QTabWidget(this), controls::kTabs);
    tabs->setGeometry(19, 31, 296, 312);
    // The pages are created without a parent; addTab reparents them to the tab widget, which then
    // owns them.
    auto* searchPage = new QWidget();
    auto* aboutPage = new QWidget();
    tabs->addTab(searchPage, QStringLiteral("搜索磁盘"));
    tabs->addTab(aboutPage, QStringLiteral("关于"));
    buildSearchPage(searchPage);
    // Reads state_.programDir, so it must already be set when the window is constructed.
    buildAboutPage(aboutPage, runtime_, state_.programDir);

    auto* start = named(new QPushButton(QStringLiteral("重新开始"), this), controls::kStart);
    start->setGeometry(91, 350, 152, 40);
    connect(start, &QPushButton::clicked, this, [this] { call(handlers_.onStart); });

    // Both labels start empty; the progress timer writes their captions through their control
    // names.
    makeLabel(this, controls::kLabel1, "", Qt::AlignHCenter)->setGeometry(17, 393, 300, 25);
    makeLabel(this, controls::kLabel2, "", Qt::AlignLeft)->setGeometry(17, 424, 300, 25);

    auto* divider = named(new QFrame(this), controls::kDivider);
    divider->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    divider->setGeometry(35, 462, 264, 3);
    divider->setEnabled(false);

    auto* openExisting = named(new QPushButton(QStringLiteral("打开已有数据库"), this), controls::kOpenDatabase);
    openExisting->setGeometry(116, 474, 101, 40);
    openExisting->setEnabled(false);
    connect(openExisting, &QPushButton::clicked, this, [this] { call(handlers_.onOpenExisting); });

    // The timer is created but not started here. Each timeout reads state_.progress and re-reads
    // state_.searchedFolders(), so folders added between ticks are picked up.
    timer_ = named(new QTimer(this), controls::kTimer);
    connect(timer_, &QTimer::timeout, this, [this] {
        onProgressTimer(runtime_, state_.progress, state_.driveTexts, state_.searchedFolders());
    });

    centreOnScreen();
}

void MainWindow::buildSearchPage(QWidget* page) {
    auto* drives = named(new DriveList(page), controls::kDriveList);
    placeOnTabPage(drives, QRect(40, 48, 158, 171));
    // Only the user's ticks arrive here: the runtime keeps the program's own ticks quiet.
    connect(drives, &QListWidget::itemChanged, this, [this] { call(handlers_.onCheckChanged); });
    // The lambda captures this. That is sound because the list is a child of the page, which lives
    // inside this window and so cannot outlive it.
    drives->fillMenu = [this](QMenu& menu, int item) { fillDriveListMenu(menu, item); };
    // The handler is checked once. Each dropped folder is then passed to it separately, in drop
    // order, the same way as one chosen from the menu.
    drives->onDropFolders = [this](const std::vector<std::string>& folders) {
        if (!folderHandlers_.onAddFolder) return;
        for (const std::string& folder : folders) folderHandlers_.onAddFolder(folder);
    };

    auto* all = named(new QPushButton(QStringLiteral("全选"), page), controls::kSelectAll);
    placeOnTabPage(all, QRect(218, 83, 50, 32));
    connect(all, &QPushButton::clicked, this, [this] { call(handlers_.onSelectAll); });

    auto* none = named(new QPushButton(QStringLiteral("全否"), page), controls::kSelectNone);
    placeOnTabPage(none, QRect(218, 154, 50, 32));
    connect(none, &QPushButton::clicked, this, [this] { call(handlers_.onSelectNone); });

    auto* sizes = named(new QComboBox(page), controls::kSizeCombo);
    sizes->setEditable(false);
    // Each entry's item data is its byte count as a qint64, e.g. "500 MB" stores 500 << 20 =
    // 524288000.
    for (const auto& item : kSizeItems) sizes->addItem(QString::fromUtf8(item.text), QVariant::fromValue(item.bytes));
    placeOnTabPage(sizes, QRect(67, 242, 80, 20));

    placeOnTabPage(makeLabel(page, controls::kSizeCaption, "以上文件", Qt::AlignLeft), QRect(160, 240, 58, 24));
}

// Each setter replaces the whole struct. Any event arriving before a handler is set, or after it
// is cleared, is skipped by call or by the checks below.
void MainWindow::setHandlers(MainWindowHandlers handlers) { handlers_ = std::move(handlers); }

void MainWindow::setFolderHandlers(FolderHandlers handlers) { folderHandlers_ = std::move(handlers); }

void MainWindow::setFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }

void MainWindow::call(const std::function<void()>& handler) const {
    if (handler) handler();
}

// The add and exclude entries are always offered. The remove entry appears only for a folder or
// exclusion item, and it captures the row index as it was when the menu opened.
void MainWindow::fillDriveListMenu(QMenu& menu, int item) {
    connect(menu.addAction(QString::fromUtf8(kAddFolder)), &QAction::triggered, this,
            [this] { chooseFolder(QString::fromUtf8(kAddFolderTitle), folderHandlers_.onAddFolder); });
    connect(menu.addAction(QString::fromUtf8(kExcludeFolder)), &QAction::triggered, this,
            [this] { chooseFolder(QString::fromUtf8(kExcludeFolderTitle), folderHandlers_.onExcludeFolder); });
    const DriveListItem kind = state_.itemKind(item);
    if (kind == DriveListItem::kFolder || kind == DriveListItem::kExclusion) {
        connect(menu.addAction(QString::fromUtf8(kRemoveItem)), &QAction::triggered, this, [this, item] {
            if (folderHandlers_.onRemoveItem) folderHandlers_.onRemoveItem(item);
        });
    }
}

void MainWindow::chooseFolder(const QString& title, const std::function<void(const std::string&)>& handler) {
    // Without a handler or a chooser no dialog is shown at all, since nothing would take its
    // result. An empty answer means the user cancelled.
    if (!handler || !folderChooser_) return;
    const QString folder = folderChooser_(this, title);
    // The file name's own bytes, the way Qt decoded them from the file system.
    if (!folder.isEmpty()) handler(QFile::encodeName(folder).toStdString());
}

// The outer rectangle is centred on the screen's free area.
void MainWindow::centreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the window stays wherever the system placed it.
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    // The outer size is used, not the client size, so the frame is centred too. For example, a
    // free area of 1920 x 1040 at (0, 0) gives x = (1920 - 340) / 2 = 790 and y = (1040 - 550) / 2
    // = 245.
    move(free.x() + (free.width() - kOuterWidth) / 2, free.y() + (free.height() - kOuterHeight) / 2);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The handler runs before the close is accepted. It cannot veto the close, because the event
    // is accepted regardless of what the handler does.
    call(handlers_.onClose);
    event->accept();
}

}  // namespace lanjing
