// Start-up of the desktop program: the application, then the program's parts; closing the main
// window ends the process with exit code 0, and so does a start-up that cannot go on.
#include <QApplication>

#include "app/qt_desktop_program.h"
#include "app/qt_translation.h"

int main(int argc, char** argv) {
    // Debian's FFmpeg media backend crashes when there is no audio device; GStreamer is safe.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    lanjing::installQtTranslation();
    lanjing::DesktopProgram program;
    if (!program.start()) return 0;
    app.exec();
    return 0;
}
