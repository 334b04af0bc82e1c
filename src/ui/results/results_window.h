// The results window: lists the duplicates of the last job and offers the actions on them.
#pragma once

#include <memory>

#include "ui/window_frame.h"

class QDialog;
class QLabel;
class QMenu;
class QTableWidget;
class QWidget;

namespace lanjing {

struct AppState;
class ResultsController;
class Shell;
class WindowRuntime;

inline constexpr const char* kResultsWindowTitle = "岚镜-重复文件查找（ F5 刷新）           ";
inline constexpr const char* kResultsMenu = "右键菜单";
// The window's outer size is 800 x 600. Its fixed client area leaves room for the same frame as
// the main window's.
inline constexpr int kResultsWindowWidth = 800;
inline constexpr int kResultsWindowHeight = 600;
inline constexpr int kResultsClientWidth = clientWidthOf(kResultsWindowWidth);
inline constexpr int kResultsClientHeight = clientHeightOf(kResultsWindowHeight);

// The window with its controls and event wiring. Creating it runs the created handler, which
// starts filling the list; closing it (or destroying it unclosed) waits for the filler and
// empties state.duplicates.
class ResultsWindow {
public:
    ResultsWindow(QWidget* parent, AppState& state, WindowRuntime& window, Shell& shell);
    ~ResultsWindow();
    ResultsWindow(const ResultsWindow&) = delete;
    ResultsWindow& operator=(const ResultsWindow&) = delete;

    // Shows the window (its outer rectangle) centred on the screen, modally; returns when the
    // user has closed it. The list and the label open at their designed places.
    void exec();
    // Shows the window centred on the screen without waiting.
    void show();

    QDialog* dialog() const;
    QTableWidget* list() const;
    QLabel* status() const;
    QMenu* menu() const;
    ResultsController& controller();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Opens the results window modally over parent and returns when the user has closed it; by
// then state.duplicates is empty.
void showResultsWindow(QWidget* parent, AppState& state, WindowRuntime& window, Shell& shell);

}  // namespace lanjing
