// Qt's own Chinese translation, so that the standard buttons read 确定, 取消, 是 and 否.
#pragma once

#include <QLibraryInfo>
#include <QString>

class QTranslator;

namespace lanjing {

// Loads qtbase_zh_CN.qm from folder (by default Qt's translations folder, filled by Debian's
// qt6-translations-l10n) and installs it in the application; the translator belongs to the
// application and leaves it when deleted. Null when the file is missing or unreadable: the
// buttons stay in English and nothing else changes.
QTranslator* installQtTranslation(const QString& folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));

}  // namespace lanjing
