// The desktop shell services: xdg-open with the exact path bytes, the real freedesktop trash,
// and showing a file in the file manager over D-Bus with the folder as fallback.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/paths.h"
#include "platform/qt_shell.h"
#include "support/private_mounts.h"
#include "support/temp_tree.h"
#include "ui/results/test_environment.h"

namespace lanjing {
namespace {

using testing::bindReadOnly;
using testing::enterPrivateMountNamespace;
using testing::MountGuard;
using testing::mountTmpfs;
using testing::ResultsTestEnvironment;
using testing::TempTree;

// Every test reads this one shared environment; its log of opened paths must be cleared with
// forgetOpened before a test counts what it opened.
const ResultsTestEnvironment& environment() { return ResultsTestEnvironment::instance(); }

// A folder and a file name that is not valid UTF-8 and holds a space.
struct OddFile {
    std::string folder;
    std::string path;
};
// makeDir returns the folder with a trailing slash, so the last character is cut off to give the
// folder as xdg-open should receive it. For example ".../目录 1/" becomes ".../目录 1". The file is
// written inside that folder with a space and the 0xFF byte in its name.
OddFile makeOddFile(const TempTree& tree, const std::string& content = "content") {
    const std::string folder = tree.makeDir("目录 1");
    return {folder.substr(0, folder.size() - 1), tree.writeFile("目录 1/a b\xFF.txt", content)};
}

// This connects to a socket path that does not exist, so the shell sees no connected bus and uses
// xdg-open for reveals. The connection name keeps it apart from the session bus.
QDBusConnection disconnectedBus() {
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/lanjing-no-bus"),
                                         QStringLiteral("lanjing-no-bus"));
}

// The empty path is passed first. If it were opened, waitForOpened(1) would return it instead of
// the odd file, so a single recorded path equal to the odd file shows it was skipped.
TEST(QtShell, OpensTheExactPathBytesWithXdgOpenAndIgnoresAnEmptyPath) {
    TempTree tree;
    const OddFile file = makeOddFile(tree);
    environment().forgetOpened();
    QtShell shell(disconnectedBus());
    shell.openWithDefaultProgram("", {});
    shell.openWithDefaultProgram(file.path, {});
    const auto opened = environment().waitForOpened(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], file.path);
}

// Waits (handling events) until flag is set or a generous deadline passes.
bool waitFor(const bool& flag) {
    // The flag is checked before the deadline, so a flag that is already set returns at once
    // without processing any events.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!flag && std::chrono::steady_clock::now() < deadline) {
        // The failure callbacks are delivered through the Qt event loop, so events must be
        // processed here or the flag would never change.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The flag itself is returned, so a timeout yields false and the EXPECT around the call
    // reports it.
    return flag;
}

// The plain file is opened first and waited for, so its xdg-open has ended before the failing
// attempts. If its callback ever fired, plainFailed would show it at the end.
TEST(QtShell, ReportsAnOpenOrRevealThatNoProgramCarriesOut) {
    TempTree tree;
    const std::string plain = tree.writeFile("plain.txt", "x");
    const std::string orphan = tree.writeFile("no-program/odd\xFF.txt", "x");  // the stand-in fails for it
    QtShell shell(disconnectedBus());
    environment().forgetOpened();

    bool plainFailed = false, openFailed = false, revealFailed = false;
    shell.openWithDefaultProgram(plain, [&] { plainFailed = true; });
    ASSERT_EQ(environment().waitForOpened(1).size(), 1u);
    shell.openWithDefaultProgram(orphan, [&] { openFailed = true; });
    EXPECT_TRUE(waitFor(openFailed));
    shell.revealInFolder(orphan, [&] { revealFailed = true; });  // no bus: xdg-open on the folder
    EXPECT_TRUE(waitFor(revealFailed));
    // The log holds all three attempts in order. The failed open is still recorded, and the reveal
    // passes the file's folder cut at the last slash, with no trailing slash.
    EXPECT_EQ(environment().openedPaths(),
              (std::vector<std::string>{plain, orphan, orphan.substr(0, orphan.rfind('/'))}));
    EXPECT_FALSE(plainFailed);
}

// PATH points at an empty folder only while openWithDefaultProgram runs, so xdg-open cannot be
// found when the shell starts it. The old value is put back before waiting, so later tests find
// xdg-open again.
TEST(QtShell, ReportsAnOpenWhenXdgOpenIsMissing) {
    TempTree tree;
    const std::string plain = tree.writeFile("plain.txt", "x");
    const std::string emptyBin = tree.makeDir("empty-bin");
    // PATH is copied into a string first, because the pointer getenv returns may not stay valid
    // after setenv changes the variable.
    const std::string path = ::getenv("PATH");
    ::setenv("PATH", emptyBin.c_str(), 1);
    QtShell shell(disconnectedBus());
    bool failed = false;
    shell.openWithDefaultProgram(plain, [&] { failed = true; });
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(waitFor(failed));
}

// parentFolder drops the last name without keeping a trailing slash. A file at the root keeps "/",
// and a bare name with no slash yields an empty string.
TEST(QtShell, ParentFolderOfAPath) {
    EXPECT_EQ(parentFolder("/home/anna/a.iso"), "/home/anna");
    EXPECT_EQ(parentFolder("/a.iso"), "/");
    EXPECT_EQ(parentFolder("a.iso"), "");
}

// The files are made under the environment's home so they are moved into environment().trashDir().
// The missing path sits in the middle to check that one failure neither stops the file after it
// nor adds the other files to the result.
TEST(QtShell, MovesFilesToTheFreedesktopTrashAndReportsTheOnesThatStayed) {
    const TempTree& home = environment().home();
    const std::string folder = home.makeDir("trash-case");
    const std::string odd = home.writeFile("trash-case/a b\xFF.txt", "first");
    const std::string plain = home.writeFile("trash-case/plain.bin", "second");
    const std::string missing = folder + "missing.bin";
    QtShell shell(disconnectedBus());

    const auto failed = shell.moveToTrash({odd, missing, plain});

    EXPECT_EQ(failed, std::vector<std::string>{missing});
    EXPECT_FALSE(pathExists(odd));
    EXPECT_FALSE(pathExists(plain));
    const std::string trash = environment().trashDir();
    // A trashed file keeps its exact name bytes under files/, and its info file is that name with
    // ".trashinfo" appended.
    EXPECT_EQ(testing::readFile(trash + "files/a b\xFF.txt"), "first");
    EXPECT_EQ(testing::readFile(trash + "files/plain.bin"), "second");
    const std::string info = testing::readFile(trash + "info/a b\xFF.txt.trashinfo");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos);
    // Path= is followed by the absolute original path, so it must begin with the folder's first
    // character.
    EXPECT_NE(info.find("Path=" + folder.substr(0, 1)), std::string::npos);
    // In the info file the original path is percent-encoded byte by byte: the space becomes %20
    // and the 0xFF byte becomes %FF.
    EXPECT_NE(info.find("a%20b%FF.txt"), std::string::npos) << info;
    EXPECT_TRUE(pathExists(trash + "info/plain.bin.trashinfo"));
}

TEST(QtShell, TrashFailureNeverDeletes) {
    // A file in a folder that may not be written cannot be moved; it must stay where it is.
    const TempTree& home = environment().home();
    home.makeDir("locked");
    const std::string kept = home.writeFile("locked/kept.bin", "kept");
    // Root may write any folder: for root the folder becomes a read-only mount instead.
    std::optional<MountGuard> readOnly;
    // Permission bits do not stop root, so for root the folder is made unwritable another way.
    if (::geteuid() == 0) {
        if (!enterPrivateMountNamespace())
            GTEST_SKIP() << "root may write any folder, and the kernel refuses a private mount namespace: "
                         << std::strerror(errno);
        // bindReadOnly makes the folder a read-only mount inside the private namespace. readOnly
        // then holds a guard for that mount, and its presence tells the end of the test not to
        // restore permissions.
        ASSERT_TRUE(bindReadOnly(home.path("locked"))) << std::strerror(errno);
        readOnly.emplace(home.path("locked"));
    } else {
        // For other users, keeping only owner read and execute leaves the folder listable and
        // enterable but forbids removing kept.bin from it.
        std::filesystem::permissions(home.path("locked"),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    QtShell shell(disconnectedBus());
    // The whole input comes back as failed. The checks after it confirm the file was neither moved
    // nor deleted and no copy reached the home trash.
    EXPECT_EQ(shell.moveToTrash({kept}), std::vector<std::string>{kept});
    EXPECT_EQ(testing::readFile(kept), "kept");
    EXPECT_FALSE(pathExists(environment().trashDir() + "files/kept.bin"));
    // Owner write is restored so the folder can be removed afterwards; under the mount no
    // permission bits were changed.
    if (!readOnly) std::filesystem::permissions(home.path("locked"), std::filesystem::perms::owner_all);
}

TEST(QtShell, ATrashFailureInAWritableFolderNeverDeletes) {
    // A filesystem of its own where no trash folder can be made (its name is taken by a file):
    // the file could be deleted there, and must not be.
    if (!enterPrivateMountNamespace())
        GTEST_SKIP() << "needs a private mount namespace, which the kernel refuses: " << std::strerror(errno);
    const TempTree& home = environment().home();
    const std::string other = home.makeDir("other-filesystem");
    // A tmpfs over the folder makes it a filesystem of its own, separate from the home trash's
    // filesystem.
    ASSERT_TRUE(mountTmpfs(other, "mode=0755")) << std::strerror(errno);
    const MountGuard otherMount(other);
    // A regular file takes the name .Trash-<uid> at the tmpfs root. That is the per-user trash
    // folder name the freedesktop trash uses on such a filesystem, so that folder cannot be
    // created there.
    home.writeFile("other-filesystem/.Trash-" + std::to_string(::geteuid()), "no trash here");
    const std::string stranded = home.writeFile("other-filesystem/stranded.bin", "stranded");

    QtShell shell(disconnectedBus());
    // The folder is writable, so deleting the file would succeed. It must still be returned as
    // failed and keep its content.
    EXPECT_EQ(shell.moveToTrash({stranded}), std::vector<std::string>{stranded});
    EXPECT_EQ(testing::readFile(stranded), "stranded");
    EXPECT_FALSE(pathExists(environment().trashDir() + "files/stranded.bin"));
}

TEST(QtShell, WithoutABusRevealOpensTheFolder) {
    TempTree tree;
    const OddFile file = makeOddFile(tree);
    environment().forgetOpened();
    QtShell shell(disconnectedBus());
    // With the disconnected bus the reveal goes straight to xdg-open on the folder, given without
    // its trailing slash.
    shell.revealInFolder(file.path, {});
    const auto opened = environment().waitForOpened(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], file.folder);
}

// A file manager on the session bus that records what it was asked to show.
class FileManagerStandIn : public QDBusVirtualObject {
public:
    // One entry per ShowItems call, holding the URI list from its first argument.
    std::vector<QStringList> shownUris;
    // The second argument of each call, kept in the same order as shownUris.
    std::vector<QString> startupIds;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false for any other message leaves it unhandled by this object.
        if (message.interface() != QLatin1String("org.freedesktop.FileManager1") ||
            message.member() != QLatin1String("ShowItems"))
            return false;
        const QList<QVariant> arguments = message.arguments();
        // arguments.value returns a default QVariant for an absent argument, so a short message
        // gives an empty list rather than an out-of-range access.
        shownUris.push_back(arguments.value(0).toStringList());
        startupIds.push_back(arguments.value(1).toString());
        // A reply is sent so the shell's call succeeds; after that the shell must not fall back to
        // opening the folder.
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return QString(); }
};

// These run only inside the private session bus that the ctest entry starts with dbus-run-session.
class RevealOverDbus : public ::testing::Test {
protected:
    void SetUp() override {
        // Both checks are needed. The variable marks the ctest entry run under dbus-run-session,
        // and the connection check skips the test when no session bus is reachable.
        if (qEnvironmentVariableIsEmpty("LANJING_DBUS_SESSION_TEST") || !QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs the private session bus of dbus-run-session";
        // The log is cleared here, so each test of this fixture sees only what it opened.
        environment().forgetOpened();
    }
};

TEST_F(RevealOverDbus, AsksTheFileManagerToShowTheFileSelected) {
    TempTree tree;
    const OddFile file = makeOddFile(tree);
    FileManagerStandIn standIn;
    // A separate named connection owns the FileManager1 service, so calls to it are delivered to
    // standIn.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager"));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &standIn));

    // Constructed without a connection, the shell uses the session bus.
    QtShell shell;
    shell.revealInFolder(file.path, {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Events are processed until the call arrives or twenty seconds pass.
    while (standIn.shownUris.empty() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Let the answer come back to the shell, which must then open nothing else.
    for (int round = 0; round < 40; ++round) {
        // Forty rounds of about 5 ms give the reply time to reach the shell, which is when a wrong
        // fallback would open the folder.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The object and service are removed before the asserts, so an early return from a failed
    // ASSERT cannot leave standIn registered after it goes out of scope.
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));

    ASSERT_EQ(standIn.shownUris.size(), 1u);
    // The URI percent-encodes each byte of the folder and file name, including the space as %20
    // and the 0xFF byte as %FF. The tree root is added as it stands.
    const QString expected = QString::fromStdString("file://" + tree.root()) + "%E7%9B%AE%E5%BD%95%201/a%20b%FF.txt";
    EXPECT_EQ(standIn.shownUris[0], QStringList{expected});
    // The shell passes an empty startup id.
    EXPECT_EQ(standIn.startupIds[0], QString());
    // The file manager answered, so no folder was opened as well.
    EXPECT_TRUE(environment().openedPaths().empty());
}

// On the session bus with no FileManager1 service registered, the ShowItems call fails and the
// shell falls back to opening the folder.
TEST_F(RevealOverDbus, WhenNoFileManagerAnswersOpensTheFolder) {
    TempTree tree;
    const OddFile file = makeOddFile(tree);
    QtShell shell;
    shell.revealInFolder(file.path, {});
    const auto opened = environment().waitForOpened(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], file.folder);
}

}  // namespace
}  // namespace lanjing
