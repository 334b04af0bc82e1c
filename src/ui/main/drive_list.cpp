// The drive check list's menu and folder drops.
#include "ui/main/drive_list.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>

#include "app/folder_items.h"

namespace lanjing {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// A drop names folders for the list to search; it must never move or copy them, so the action
// taken is a link where the source offers one, else a copy, which the source leaves to us.
bool acceptFolderDrag(QDropEvent* event) {
    if (!event->mimeData() || !event->mimeData()->hasFormat(kUriList)) return false;
    const Qt::DropActions offered = event->possibleActions();
    if (offered & Qt::LinkAction) {
        event->setDropAction(Qt::LinkAction);
    } else if (offered & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
    } else {
        return false;
    }
    event->accept();
    return true;
}

}  // namespace

DriveList::DriveList(QWidget* parent) : QListWidget(parent) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void DriveList::contextMenuEvent(QContextMenuEvent* event) {
    if (!fillMenu) return;
    int item = -1;
    if (event->reason() == QContextMenuEvent::Mouse) {
        item = row(itemAt(event->pos()));
    } else {
        item = currentRow();
    }
    auto* menu = new QMenu(this);
    // Gone once hidden, whichever way it closed; deferred, as its own event may still be running.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    fillMenu(*menu, item);
    menu->popup(event->globalPos());
    event->accept();
}

void DriveList::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptFolderDrag(event)) event->ignore();
}

void DriveList::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptFolderDrag(event)) event->ignore();
}

void DriveList::dropEvent(QDropEvent* event) {
    if (!acceptFolderDrag(event)) {
        event->ignore();
        return;
    }
    // The raw list, not QMimeData::urls(): the exact bytes of every path must survive.
    const QByteArray uris = event->mimeData()->data(kUriList);
    const std::vector<std::string> folders = foldersFromUriList(std::string_view(uris.constData(), uris.size()));
    if (!folders.empty() && onDropFolders) onDropFolders(folders);
}

}  // namespace lanjing
