// The results window: lists the duplicates of the last job and offers the actions on them.
#pragma once

class QWidget;

namespace lanjing {

struct AppState;
class Shell;
class WindowRuntime;

// Opens the results window modally over parent and returns when the user has closed it; by
// then state.duplicates is empty.
void showResultsWindow(QWidget* parent, AppState& state, WindowRuntime& window, Shell& shell);

}  // namespace lanjing
