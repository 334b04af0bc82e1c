// The drive check list: a list widget that also opens the folder menu on a right click and takes
// folders dropped from a file manager.
#pragma once

#include <QListWidget>

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace lanjing {

class DriveList : public QListWidget {
    Q_OBJECT

public:
    explicit DriveList(QWidget* parent = nullptr);

    // Fills the menu for a right click on the item (-1 for none); the menu is then shown.
    std::function<void(QMenu& menu, int item)> fillMenu;
    // The folders dropped on the list, exact bytes.
    std::function<void(const std::vector<std::string>& folders)> onDropFolders;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace lanjing
