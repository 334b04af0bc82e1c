// Desktop shell services on Linux: xdg-open for opening, the freedesktop FileManager1 D-Bus
// service for showing a file selected in its folder, and GIO for the trash.
#pragma once

#include <QDBusConnection>

#include "platform/shell.h"

namespace lanjing {

class QtShell : public Shell {
public:
    // Uses the session bus to reach the file manager.
    QtShell();
    // Uses the given bus instead (tests pass a bus of their own, or one that is not connected).
    explicit QtShell(const QDBusConnection& bus);

    // Starts xdg-open with the exact path bytes and does not wait for it; an empty path is
    // ignored. failed runs when xdg-open cannot be started or ends with a failure status (no
    // program for the file, or the program could not open it).
    void openWithDefaultProgram(const std::string& path, ShellFailure failed) override;
    // Asks the file manager to show the file selected; when there is no bus or no file manager
    // answers, opens the file's folder instead, and failed runs when that fails too. Returns at
    // once; the answer is handled later on the thread that made the call.
    void revealInFolder(const std::string& path, ShellFailure failed) override;
    // Moves each path to the freedesktop trash with GIO; returns the paths that could not be
    // moved. Nothing is ever deleted permanently.
    std::vector<std::string> moveToTrash(const std::vector<std::string>& paths) override;

private:
    QDBusConnection bus_;
};

// The folder that holds path: everything before its last "/" ("/" for a file in the root).
std::string parentFolder(const std::string& path);

}  // namespace lanjing
