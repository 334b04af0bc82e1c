// The About page: its links and their README sections, the notes, and the music that plays
// once per run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>

#include "job/control_names.h"
#include "support/recording_window.h"
#include "support/temp_tree.h"
#include "ui/main/about_page.h"

namespace lanjing {
namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

struct AboutPageTest : ::testing::Test {
    // Builds the About page on the second of two tabs, with the tab widget at the same place the
    // main window gives it, so the positions checked below are the ones a user sees. The program
    // folder is the one the music path is built from; a derived fixture passes an empty one.
    explicit AboutPageTest(const std::string& programDir = "/opt/岚镜") {
        tabs.setGeometry(19, 31, 296, 312);
        auto* page = new QWidget();
        tabs.addTab(new QWidget(), q("搜索磁盘"));
        tabs.addTab(page, q("关于"));
        buildAboutPage(page, window, programDir);
        tabs.setCurrentIndex(1);
        tabs.show();
        // The notes control is looked up by its object name and stays null if none has that name,
        // which the notes test checks before using it.
        notes = tabs.findChild<QPlainTextEdit*>(q(controls::kAboutText));
    }
    void send(QEvent::Type type) {
        const QPointF at(20, 20);
        // A move carries no button, while the other events carry the left one; the point is in
        // viewport coordinates and its global position is mapped from them.
        QMouseEvent event(type, at, notes->viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(notes->viewport(), &event);
    }
    std::vector<std::string> soundCalls() const {
        std::vector<std::string> sounds;
        // Only the sound calls are kept from everything the recording window logs, so other calls
        // made while the page is built don't disturb the comparisons.
        for (const std::string& call : window.calls())
            if (call.starts_with("music") || call.starts_with("stop sound")) sounds.push_back(call);
        return sounds;
    }

    QTabWidget tabs;
    testing::RecordingWindow window;
    QPlainTextEdit* notes = nullptr;
};

TEST_F(AboutPageTest, LinksWithTheirCaptionsPlacesAndReadmeSections) {
    const struct {
        const char* name;
        const char* caption;
        int left;
    } links[] = {{controls::kLink3, "检查更新", 17}, {controls::kLink1, "捐助作者", 112}, {controls::kLink2, "百度博客", 207}};
    testing::TempTree folder;
    for (const auto& link : links) {
        auto* label = tabs.findChild<QLabel*>(q(link.name));
        ASSERT_NE(label, nullptr) << link.name;
        EXPECT_EQ(QRect(label->mapTo(&tabs, QPoint(0, 0)), label->size()), QRect(link.left, 30, 72, 32));
        const QRegularExpressionMatch anchor =
            QRegularExpression(QStringLiteral("^<a href=\"readme:([a-z]+)\">(.*)</a>$")).match(label->text());
        ASSERT_TRUE(anchor.hasMatch()) << label->text().toStdString();
        EXPECT_EQ(anchor.captured(2), q(link.caption));
        // Every link leads to a section the built-in README really has.
        const std::string section = anchor.captured(1).toStdString();
        // The section's page is written into the folder as README-section.html and its path
        // returned; the checks after it prove the page has a heading but none of the text of
        // another section.
        const std::string page = writeReadmeSection(section, folder.root());
        ASSERT_EQ(page, folder.root() + "README-" + section + ".html");
        const std::string html = testing::readFile(page);
        EXPECT_NE(html.find("<h2"), std::string::npos) << section;
        EXPECT_EQ(html.find("Set up on a fresh"), std::string::npos) << "only the section, " << section;
    }
}

TEST(ReadmeSection, HoldsOnlyItsOwnSection) {
    testing::TempTree folder;
    const std::string html = testing::readFile(writeReadmeSection("support", folder.root()));
    EXPECT_NE(html.find("Support"), std::string::npos);
    EXPECT_NE(html.find("issue tracker"), std::string::npos);
    EXPECT_EQ(html.find("git pull"), std::string::npos);  // from the section before
    EXPECT_EQ(html.find("first Linux release"), std::string::npos);  // from the section after
    // An unknown section, a name that climbs out of the folder and a folder that doesn't exist
    // each give an empty path instead of a page.
    EXPECT_EQ(writeReadmeSection("nosuchsection", folder.root()), "");
    EXPECT_EQ(writeReadmeSection("../support", folder.root()), "");
    EXPECT_EQ(writeReadmeSection("support", folder.path("missing/folder")), "");
}

TEST_F(AboutPageTest, NotesAreReadOnlyWithTheirLines) {
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(QRect(notes->mapTo(&tabs, QPoint(0, 0)), notes->size()), QRect(9, 69, 278, 236));
    EXPECT_TRUE(notes->isReadOnly());
    EXPECT_EQ(notes->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const QStringList lines = notes->toPlainText().split(QLatin1Char('\n'));
    // At least the credits line, the ten lines checked below and a last line.
    ASSERT_GE(lines.size(), 13);
    const char* expected[] = {
        "",
        "注意：必须安装“python-3.4.0.msi”后才可正常使用软件",
        "",
        "使用说明：本软件用于硬盘整理，会将重复的文件列出",
        "以方便删除，清出硬盘空间",
        "在弹出Python命令提示符窗口时不要关闭它",
        "完成任务后会自动结束掉，耐心等待100%就好了",
        "",
        "如果你觉得本软件对你有所帮助",
        "可以给作者点捐助或建议\xe2\x80\xa6\xe2\x80\xa6",
    };
    // The notes start with a credits line, so expected entry i is line i + 1; the message counts
    // lines from one.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(lines[i + 1], q(expected[i])) << "line " << i + 2;
    for (const char* part : {"C++", "Qt", "SQLite"}) EXPECT_TRUE(lines[0].contains(q(part))) << part;
    EXPECT_TRUE(lines.last().contains(QStringLiteral("2026-12")));
}

TEST_F(AboutPageTest, MusicPlaysOnceAndADoubleClickStopsItForGood) {
    send(QEvent::MouseMove);
    send(QEvent::MouseMove);
    send(QEvent::MouseMove);
    // Three moves give one music call: the music starts on the first move over the notes and only
    // once, from the program folder.
    EXPECT_EQ(soundCalls(), (std::vector<std::string>{"music /opt/岚镜/大蛇.wei"}));
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseMove);
    // Once the double-click has stopped the sound, a further move doesn't start it again.
    EXPECT_EQ(soundCalls(), (std::vector<std::string>{"music /opt/岚镜/大蛇.wei", "stop sound"}));
}

struct AboutPageAtRoot : AboutPageTest {
    // The same page for a program whose folder is given as empty.
    AboutPageAtRoot() : AboutPageTest("") {}
};

TEST_F(AboutPageAtRoot, MusicFileOfAProgramInTheRootFolder) {
    send(QEvent::MouseMove);
    // With an empty folder the music path starts with a single slash and no doubled one.
    EXPECT_EQ(soundCalls(), (std::vector<std::string>{"music /大蛇.wei"}));
}

}  // namespace
}  // namespace lanjing
