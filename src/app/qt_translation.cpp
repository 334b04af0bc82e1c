// Qt's own Chinese translation for the standard buttons and dialogs.
#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QTranslator>

namespace lanjing {

QTranslator* installQtTranslation(const QString& folder) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_zh_CN"), folder) && QCoreApplication::installTranslator(translator))
        return translator;
    delete translator;
    return nullptr;
}

}  // namespace lanjing
