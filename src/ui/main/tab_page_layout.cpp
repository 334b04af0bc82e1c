// Places the controls of a tab page in the tab control's coordinates.
#include "ui/main/tab_page_layout.h"

#include <QEvent>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

namespace lanjing {
namespace {

// The wanted rect is stored as a dynamic property on the child itself, so apply() finds every
// placed child just by walking the page's children.
constexpr const char* kRectProperty = "lanjingRectInTabs";
// The page's one placer is found again by this object name, so repeated calls do not install a
// second event filter.
constexpr const char* kPlacerName = "lanjingPagePlacer";

// The nearest QTabWidget ancestor, or null while the page is not inside one; positions are then
// taken relative to the page itself.
QWidget* tabControlOf(QWidget* page) {
    for (QWidget* up = page->parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<QTabWidget*>(up)) return up;
    return nullptr;
}

// Moves the page's placed children whenever the page itself moves or changes size.
class PagePlacer : public QObject {
public:
    explicit PagePlacer(QWidget* page) : QObject(page), page_(page) {
        setObjectName(kPlacerName);
        page->installEventFilter(this);
    }

    void apply() {
        QWidget* tabs = tabControlOf(page_);
        // Where the page's origin lies inside the tab control. For example, with the page at (1,
        // 25), a child given (10, 40) is placed at (9, 15) on the page.
        const QPoint offset = tabs ? page_->mapTo(tabs, QPoint(0, 0)) : QPoint(0, 0);
        for (QObject* object : page_->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            const QVariant rect = child ? child->property(kRectProperty) : QVariant();
            if (rect.isValid()) child->setGeometry(rect.toRect().translated(-offset));
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Show and ParentChange count too, since putting the page into the tab control changes the
        // offset without a Move event on the page.
        if (watched == page_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                 event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
            apply();
        // Returning false lets the page handle every event as usual; the filter only watches.
        return false;
    }

private:
    QWidget* page_;
};

}  // namespace

void placeOnTabPage(QWidget* child, const QRect& rectInTabs) {
    QWidget* page = child->parentWidget();
    // A child without a parent has no page, so nothing is stored.
    if (!page) return;
    child->setProperty(kRectProperty, rectInTabs);
    // The static_cast holds only while no other direct child of the page carries this object name.
    auto* placer = static_cast<PagePlacer*>(page->findChild<QObject*>(kPlacerName, Qt::FindDirectChildrenOnly));
    if (!placer) placer = new PagePlacer(page);
    placer->apply();
}

}  // namespace lanjing
