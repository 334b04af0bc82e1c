// File paths on the clipboard as plain text and as a URI list.
#include "ui/results/path_clipboard.h"

#include <QMimeData>
#include <QUrl>

namespace lanjing {

QMimeData* pathsMimeData(const std::vector<std::string>& paths) {
    QByteArray text, uris;
    for (const std::string& path : paths) {
        const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
        if (!text.isEmpty()) text += '\n';
        text += bytes;
        uris += "file://" + QUrl::toPercentEncoding(bytes, "/") + "\r\n";
    }
    auto* data = new QMimeData();
    data->setText(QString::fromUtf8(text));
    data->setData(QStringLiteral("text/uri-list"), uris);
    return data;
}

}  // namespace lanjing
