// Shared by the Qt window runtime's files: texts as exact bytes, and controls found by their
// object names among the application's windows.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <string>

namespace lanjing::qt {

inline QString text(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

inline std::string bytesOf(const QString& value) { return value.toUtf8().toStdString(); }

inline QByteArray byteArray(const std::string& bytes) { return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// The exact bytes kept with an item, or the UTF-8 of its shown text when none were kept.
template <typename Item>
std::string itemBytes(const Item* item) {
    if (!item) return std::string();
    const QVariant kept = item->data(Qt::UserRole);
    if (kept.typeId() == QMetaType::QByteArray) return kept.toByteArray().toStdString();
    return bytesOf(item->text());
}

// Visible windows are searched first, so that a window being closed does not shadow a new one
// of the same name.
QObject* findControl(const std::string& name);

template <typename T>
T* find(const std::string& name) {
    return qobject_cast<T*>(findControl(name));
}

}  // namespace lanjing::qt
