// Desktop shell services on Linux: xdg-open, FileManager1.ShowItems over D-Bus, GIO's trash.
#include "platform/qt_shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <thread>

extern char** environ;

namespace lanjing {

namespace {

constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr const char* kFileManagerInterface = "org.freedesktop.FileManager1";
constexpr int kFileManagerTimeoutMs = 10000;

// Hands failed to the UI thread (the application's thread), if there is one to run it.
void reportFailure(const ShellFailure& failed) {
    if (!failed) return;
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, failed, Qt::QueuedConnection);
}

// Starts xdg-open for the exact bytes of target and reaps it in the background, so that no
// zombie stays behind and the caller never waits for the program it opens. xdg-open ends with
// a non-zero status when no program could open the target (or the target is gone); that, and
// xdg-open missing, is reported through failed.
void spawnXdgOpen(const std::string& target, const ShellFailure& failed) {
    if (target.empty()) return;
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        reportFailure(failed);
        return;
    }
    std::thread([child, failed] {
        int status = 0;
        pid_t reaped;
        while ((reaped = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        if (reaped == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) reportFailure(failed);
    }).detach();
}

// The percent-encoded file URI of an absolute path, built from its exact bytes; "" if none.
QString fileUri(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return QString();
    QString text = QString::fromLatin1(uri);
    g_free(uri);
    return text;
}

}  // namespace

std::string parentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

QtShell::QtShell() : bus_(QDBusConnection::sessionBus()) {}

QtShell::QtShell(const QDBusConnection& bus) : bus_(bus) {}

void QtShell::openWithDefaultProgram(const std::string& path, ShellFailure failed) {
    spawnXdgOpen(path, failed);
}

void QtShell::revealInFolder(const std::string& path, ShellFailure failed) {
    const std::string folder = parentFolder(path);
    const QString uri = fileUri(path);
    if (!bus_.isConnected() || uri.isEmpty()) {
        spawnXdgOpen(folder, failed);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath,
                                                      kFileManagerInterface, "ShowItems");
    call << QStringList{uri} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kFileManagerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder, failed](QDBusPendingCallWatcher* done) {
        if (done->isError()) spawnXdgOpen(folder, failed);
        done->deleteLater();
    });
}

std::vector<std::string> QtShell::moveToTrash(const std::vector<std::string>& paths) {
    std::vector<std::string> failed;
    for (const std::string& path : paths) {
        GFile* file = g_file_new_for_path(path.c_str());
        GError* error = nullptr;
        if (!g_file_trash(file, nullptr, &error)) {
            failed.push_back(path);
            g_clear_error(&error);
        }
        g_object_unref(file);
    }
    return failed;
}

}  // namespace lanjing
