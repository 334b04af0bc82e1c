// Layout of the results window: column widths and the relayout after a move, maximise or restore.
#include <algorithm>

#include "job/control_names.h"
#include "platform/window_runtime.h"
#include "ui/results/results_controller.h"

namespace lanjing {

void ResultsController::fitResultColumns() {
    const char* list = controls::kResultsList;
    for (int column = 0; column < 3; ++column) window_.setColumnWidth(list, column, -1);
    const int nameWidth = window_.columnWidth(list, 0);
    const int sizeWidth = window_.columnWidth(list, 1);
    const int room = window_.geometry(list).width - 100 - sizeWidth;
    window_.setColumnWidth(list, 0, std::min(nameWidth, room) + 20);
    window_.setColumnWidth(list, 3, 0);
}

void ResultsController::onResultsWindowMoved() {
    const int clientWidth = window_.clientWidth(controls::kResultsWindow);
    const int clientHeight = window_.clientHeight(controls::kResultsWindow);
    Rect list = window_.geometry(controls::kResultsList);
    window_.setGeometry(controls::kResultsList,
                        Rect{list.left, list.top, clientWidth - 2 * list.left, clientHeight - 2 * list.top});
    list = window_.geometry(controls::kResultsList);
    // The label goes below the list, but never lower than the client area's bottom edge.
    const Rect label = window_.geometry(controls::kResultsStatus);
    const int labelTop = std::min(list.top + list.height, clientHeight - label.height);
    window_.setGeometry(controls::kResultsStatus, Rect{(clientWidth - label.width) / 2, labelTop, label.width, label.height});
    fitResultColumns();
}

}  // namespace lanjing
