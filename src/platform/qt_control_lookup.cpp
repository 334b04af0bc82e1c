/*
 * Finds a QObject by object name among the application's top-level windows: every window's own
 * name is tried before any window's descendants, and visible windows come first in both passes.
 */
#include "platform/qt_control_lookup.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace lanjing::qt {

QObject* findControl(const std::string& name) {
    const QString key = text(name);
    QWidgetList windows = QApplication::topLevelWidgets();
    std::stable_partition(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); });
    for (QWidget* window : windows)
        if (window->objectName() == key) return window;
    for (QWidget* window : windows)
        if (QObject* found = window->findChild<QObject*>(key)) return found;
    return nullptr;
}

}  // namespace lanjing::qt
