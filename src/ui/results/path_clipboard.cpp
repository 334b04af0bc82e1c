// File paths on the clipboard as plain text and as a URI list.
#include "ui/results/path_clipboard.h"

#include <QMimeData>

namespace lanjing {

QMimeData* pathsMimeData(const std::vector<std::string>& paths) {
    QByteArray text, uris;
    for (const std::string& path : paths) {
        const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
        if (!text.isEmpty()) text += '\n';
        text += bytes;
        // Percent-encoded from the bytes themselves, so a name that is not UTF-8 stays exact.
        uris += "file://" + bytes.toPercentEncoding("/") + "\r\n";
    }
    auto* data = new QMimeData();
    data->setText(QString::fromUtf8(text));
    data->setData(QStringLiteral("text/uri-list"), uris);
    return data;
}

}  // namespace lanjing
