// The program's icon from its resources.
#include "platform/qt_program_icon.h"

// A static library needs its resources registered.
static void registerIcon() { Q_INIT_RESOURCE(icon); }

namespace lanjing {

QIcon programIcon() {
    static const bool registered = [] {
        registerIcon();
        return true;
    }();
    (void)registered;
    return QIcon(QStringLiteral(":/lanjing/lanjing.png"));
}

}  // namespace lanjing
