// The results window's widgets and their wiring to the results controller.
#include "ui/results/results_window.h"

#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTableWidget>
#include <functional>

#include "job/control_names.h"
#include "platform/qt_program_icon.h"
#include "ui/results/group_shading.h"
#include "ui/results/results_controller.h"

namespace lanjing {

namespace {

// The list spans rows 20 to 520 of the client area; the label starts 8 pixels below it, at 528.
const QRect kListGeometry{28, 20, 738, 500};
const QRect kStatusGeometry{260, 528, 273, 24};

// The dialog: a fixed size while it is not maximised, relayout on every size change, and no
// close on Escape (the list would be lost with one stray key).
class ResultsDialog : public QDialog {
public:
    using QDialog::QDialog;
    // Set by ResultsWindow to the controller's relayout. The destructor clears it before deleting
    // the dialog, so no resize reaches the controller during teardown.
    std::function<void()> onResized;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QDialog::resizeEvent(event);
        // The base class handles the resize first, so the callback sees the new size.
        if (onResized) onResized();
    }
    void changeEvent(QEvent* event) override {
        QDialog::changeEvent(event);
        // Each state change switches between the fixed size and a free size.
        if (event->type() == QEvent::WindowStateChange) applySizeLimits();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Accepting the event here keeps QDialog from turning Escape into a reject, which would
        // close the dialog.
        if (event->key() == Qt::Key_Escape) return event->accept();
        QDialog::keyPressEvent(event);
    }

public:
    // The border is fixed: the size is locked at 800 x 600 except while maximised.
    void applySizeLimits() {
        // Maximised or full screen lifts both limits; in any other state setFixedSize makes the
        // minimum equal the maximum.
        if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else {
            setFixedSize(kResultsWindowWidth, kResultsWindowHeight);
        }
    }
};

// Keys and double-clicks of the list, turned into the controller's handlers.
class ListEvents : public QObject {
public:
    // Parented to the list, so the list deletes it. Keys arrive at the list itself, while mouse
    // clicks arrive at its viewport, which is why both are filtered.
    ListEvents(QTableWidget* list, ResultsController& controller)
        : QObject(list), list_(list), viewport_(list->viewport()), controller_(controller) {
        list->installEventFilter(this);
        viewport_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Shift, Ctrl and Alt are not looked at: Shift+Delete acts as Delete, Ctrl+F5 as F5.
            const int virtualKey = key == Qt::Key_Delete ? kKeyDelete : key == Qt::Key_F5 ? kKeyF5 : 0;
            if (virtualKey != 0) {
                controller_.onResultsKeyDown(virtualKey);
                // Returning true consumes the event, so the table does not handle the key as well.
                return true;
            }
        } else if (watched == viewport_ && event->type() == QEvent::MouseButtonDblClick &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            controller_.onOpenFile();
            return true;
        }
        // Every other event goes on to the watched object unchanged.
        return false;
    }

private:
    // Only compared with: the filter also sees events while the list is being destroyed.
    QObject* list_;
    QObject* viewport_;
    ResultsController& controller_;
};

QTableWidget* buildList(QWidget* parent) {
    // The fourth column holds the group text with an empty header; fitResultColumns later shrinks
    // it to width 0.
    auto* list = new QTableWidget(0, 4, parent);
    list->setObjectName(controls::kResultsList);
    list->setGeometry(kListGeometry);
    list->setHorizontalHeaderLabels({QStringLiteral("文件名"), QStringLiteral("大小"), QStringLiteral("路径"), QString()});
    list->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignCenter);
    for (int column : {0, 2, 3}) list->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int widths[] = {400, 100, 100, 100};
    // These are starting widths only, until the filler fits the columns.
    for (int column = 0; column < 4; ++column) list->setColumnWidth(column, widths[column]);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setSectionsMovable(true);
    list->horizontalHeader()->setHighlightSections(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting stays off, so row indices keep the order in which rows were appended. The helpers
    // rely on that when they speak of list order.
    list->setSortingEnabled(false);
    list->setShowGrid(true);
    list->setWordWrap(false);
    list->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Right-clicks emit customContextMenuRequested, which is wired to onResultsRightClick.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    list->setFont(font);
    // Compact rows of one fixed height, as in a report view.
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's height plus 6 pixels.
    list->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    // Black on white, and the selection keeps its colour when the list loses the focus.
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    list->setPalette(palette);
    list->setItemDelegate(new GroupShadingDelegate(list));
    return list;
}

QLabel* buildStatus(QWidget* parent) {
    // The placeholder text is replaced when the created handler sets its caption.
    auto* label = new QLabel(QStringLiteral("xxoo"), parent);
    label->setObjectName(controls::kResultsStatus);
    label->setGeometry(kStatusGeometry);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(false);
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 128, 0));
    label->setPalette(palette);
    return label;
}

QMenu* buildMenu(QWidget* parent) {
    auto* menu = new QMenu(QString::fromUtf8(kResultsMenu), parent);
    menu->setObjectName(kResultsMenu);
    menu->addAction(QStringLiteral("打开文件"));
    menu->addAction(QStringLiteral("打开文件位置"));
    // The separator is itself an action, so the delete item is actions[3].
    menu->addSeparator();
    menu->addAction(QStringLiteral("删除到回收站"));
    return menu;
}

}  // namespace

struct ResultsWindow::Impl {
    ResultsDialog* dialog = nullptr;
    QTableWidget* list = nullptr;
    QLabel* status = nullptr;
    QMenu* menu = nullptr;
    std::unique_ptr<ResultsController> controller;
    // Makes close run only once, although the finished signal, exec and the destructor can each
    // call it.
    bool closed = false;

    void close() {
        if (closed) return;
        closed = true;
        // Stops and waits for the filler, then empties the duplicates.
        controller->onResultsWindowDestroyed();
    }

    void centre() {
        // Uses the parent's screen if there is one, otherwise the primary screen. With no screen
        // at all, the dialog stays where it is.
        QScreen* screen = dialog->parentWidget() ? dialog->parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        // frameGeometry includes the window frame, so the outer rectangle is centred on the
        // screen's available area.
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }
};

ResultsWindow::ResultsWindow(QWidget* parent, AppState& state, WindowRuntime& window, Shell& shell)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    // The title bar gets a maximise and a close button but no minimise button.
    d.dialog = new ResultsDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                             Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                                             Qt::WindowCloseButtonHint);
    d.dialog->setObjectName(controls::kResultsWindow);
    d.dialog->setWindowTitle(QString::fromUtf8(kResultsWindowTitle));
    d.dialog->setWindowIcon(programIcon());
    // The dialog is not deleted on close; the destructor deletes it.
    d.dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    d.dialog->setSizeGripEnabled(false);
    // Locks the size at 800 x 600 before any child widget is placed.
    d.dialog->applySizeLimits();
    d.list = buildList(d.dialog);
    d.status = buildStatus(d.dialog);
    d.menu = buildMenu(d.dialog);

    d.controller = std::make_unique<ResultsController>(state, window, shell, [menu = d.menu] {
        // The menu opens 3 pixels right of and below the pointer.
        menu->popup(QCursor::pos() + QPoint(3, 3));
    });
    // The lambdas hold the controller by reference. This holds because impl_ outlives the dialog,
    // whose deletion also drops these connections.
    ResultsController& controller = *d.controller;
    const QList<QAction*> actions = d.menu->actions();
    QObject::connect(actions[0], &QAction::triggered, d.dialog, [&controller] { controller.onOpenFile(); });
    QObject::connect(actions[1], &QAction::triggered, d.dialog, [&controller] { controller.onOpenLocation(); });
    QObject::connect(actions[3], &QAction::triggered, d.dialog, [&controller] { controller.onDeleteToRecycleBin(); });
    QObject::connect(d.list, &QWidget::customContextMenuRequested, d.dialog,
                     [&controller] { controller.onResultsRightClick(); });
    new ListEvents(d.list, controller);
    d.dialog->onResized = [&controller] { controller.onResultsWindowMoved(); };
    // finished fires on accept, reject or close; d refers into impl_, which outlives the dialog.
    QObject::connect(d.dialog, &QDialog::finished, d.dialog, [&d] { d.close(); });

    // Run last, so the filler starts only after every control exists and is wired.
    controller.onResultsWindowCreated();
}

ResultsWindow::~ResultsWindow() {
    // The filler is stopped and waited for before the widgets it appends to are deleted.
    impl_->close();
    impl_->dialog->onResized = nullptr;
    delete impl_->dialog;
}

void ResultsWindow::exec() {
    impl_->centre();
    impl_->dialog->exec();
    // Runs after the modal loop ends; the finished handler usually got there first, and then this
    // does nothing.
    impl_->close();
}

void ResultsWindow::show() {
    impl_->centre();
    // Returns at once; the close work happens on finished or in the destructor.
    impl_->dialog->show();
}

QDialog* ResultsWindow::dialog() const { return impl_->dialog; }
QTableWidget* ResultsWindow::list() const { return impl_->list; }
QLabel* ResultsWindow::status() const { return impl_->status; }
QMenu* ResultsWindow::menu() const { return impl_->menu; }
ResultsController& ResultsWindow::controller() { return *impl_->controller; }

void showResultsWindow(QWidget* parent, AppState& state, WindowRuntime& window, Shell& shell) {
    // A stack object, so its destructor deletes the dialog right after exec returns.
    ResultsWindow results(parent, state, window, shell);
    results.exec();
}

}  // namespace lanjing
