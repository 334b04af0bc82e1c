// Places the controls of a tab page in the tab control's own coordinates, the way the window
// layout gives their positions, although Qt starts each page below the tab bar.
#pragma once

#include <QRect>

class QWidget;

namespace lanjing {

// Keeps child at rectInTabs, measured from the top left corner of the QTabWidget that holds
// child's page; the child follows whenever the page is laid out again.
void placeOnTabPage(QWidget* child, const QRect& rectInTabs);

}  // namespace lanjing
