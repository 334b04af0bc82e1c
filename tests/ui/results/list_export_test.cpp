// Export of the results list: the CSV and JSON texts on awkward names, the menu items with
// their save dialog on a real list, the copy to the clipboard, and a failed write that leaves
// the target as it was and no half file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "platform/paths.h"
#include "ui/results/list_export.h"
#include "ui/results/results_fixture.h"

namespace lanjing::testing {
namespace {

// The UTF-8 byte order mark every CSV starts with.
const std::string kBom = "\xEF\xBB\xBF";

// Spaces, quotes, a newline with a comma, CJK, a backslash.
const std::vector<ExportRow> kUtf8Rows = {
    {"1", 2000, "/d/a b.txt"},
    {"1", 2000, "/d/say \"hi\".txt"},
    {"2", 4, "/d/line\nbreak,x.txt"},
    {"2", 4, "/d/报告.pdf"},
    {"3", 5, "/d/back\\slash"},
};

TEST(ListExport, CsvOfValidUtf8PathsIsWrittenAsIs) {
    // Lines end in CRLF; a field holding a quote, comma or newline is quoted with its quotes
    // doubled, and backslashes stay single while every path is UTF-8.
    EXPECT_EQ(csvText(kUtf8Rows), kBom +
                                      "组,大小（字节）,路径\r\n"
                                      "1,2000,/d/a b.txt\r\n"
                                      "1,2000,\"/d/say \"\"hi\"\".txt\"\r\n"
                                      "2,4,\"/d/line\nbreak,x.txt\"\r\n"
                                      "2,4,/d/报告.pdf\r\n"
                                      "3,5,/d/back\\slash\r\n");
    // An empty list still gives the mark and the header.
    EXPECT_EQ(csvText({}), kBom + "组,大小（字节）,路径\r\n");
}

TEST(ListExport, CsvWithAPathThatIsNotUtf8EscapesItsBytesAndEveryBackslash) {
    std::vector<ExportRow> rows = kUtf8Rows;
    // One path that isn't UTF-8 switches the whole file: a comment line goes before the header,
    // each invalid byte is written as lowercase \xhh and every backslash in every row is doubled,
    // so the name's literal backslash-x41 reads \\x41 and can't be taken for an escaped byte.
    rows.push_back({"3", 5, "/d/\xFF\xFE名\\x41,\xC0"});
    EXPECT_EQ(csvText(rows), kBom +
                                 "# 有的路径不是有效的 UTF-8：路径中无效的字节写作 \\xHH，反斜杠写作 \\\\\r\n"
                                 "组,大小（字节）,路径\r\n"
                                 "1,2000,/d/a b.txt\r\n"
                                 "1,2000,\"/d/say \"\"hi\"\".txt\"\r\n"
                                 "2,4,\"/d/line\nbreak,x.txt\"\r\n"
                                 "2,4,/d/报告.pdf\r\n"
                                 "3,5,/d/back\\\\slash\r\n"
                                 "3,5,\"/d/\\xff\\xfe名\\\\x41,\\xc0\"\r\n");
}

TEST(ListExport, JsonGathersGroupsAndWritesPathsThatAreNotUtf8AsHex) {
    std::vector<ExportRow> rows = kUtf8Rows;
    rows.push_back({"3", 5, "/d/\xFF\xFE名\\x"});
    // Groups keep the order they first appear in, and a later row is added to its earlier group;
    // tab and control bytes take JSON escapes.
    rows.push_back({"1", 2000, "/d/tab\there\x01"});  // a late row of group 1 joins its group
    // Each group gives its size once and its files in row order; the path that isn't UTF-8 becomes
    // an object holding its bytes in lowercase hex instead of a string.
    EXPECT_EQ(jsonText(rows),
              "{\"groups\":["
              "{\"size\":2000,\"files\":[\"/d/a b.txt\",\"/d/say \\\"hi\\\".txt\",\"/d/tab\\there\\u0001\"]},"
              "{\"size\":4,\"files\":[\"/d/line\\nbreak,x.txt\",\"/d/报告.pdf\"]},"
              "{\"size\":5,\"files\":[\"/d/back\\\\slash\",{\"bytes_hex\":\"2f642ffffee5908d5c78\"}]}"
              "]}\n");
    EXPECT_EQ(jsonText({}), "{\"groups\":[]}\n");
}

TEST(ListExport, AWholeWriteReplacesTheTargetAndKeepsItsPermissions) {
    TempTree tree;
    const std::string existing = tree.writeFile("list.csv", "old");
    ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
    // An empty string means the write succeeded.
    EXPECT_EQ(writeFileWhole(existing, "new"), "");
    EXPECT_EQ(readFile(existing), "new");
    struct stat info {};
    ASSERT_EQ(::stat(existing.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A new file follows the umask: 0666 with 027 cleared is 0640; the old mask is put back before
    // any check can end the test.
    const mode_t mask = ::umask(027);
    const std::string fresh = tree.path("fresh.json");
    const std::string error = writeFileWhole(fresh, "{}");
    ::umask(mask);
    EXPECT_EQ(error, "");
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Only the two files are left, so no temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()), {}), 2);
}

TEST(ListExport, AWriteThatFailsHalfwayLeavesTheOldFileAndNoHalfFile) {
    TempTree tree;
    const std::string target = tree.writeFile("list.csv", "the old list");
    // A child whose files may not grow beyond 4 KiB, and which gets EFBIG instead of SIGXFSZ.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // 1 MiB, far beyond the 4096-byte limit.
        const std::string error = writeFileWhole(target, std::string(1 << 20, 'x'));
        ::_exit(error == std::strerror(EFBIG) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail with EFBIG";
    // The old content is intact and the folder holds only the target.
    EXPECT_EQ(readFile(target), "the old list");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()), {}), 1);
}

// Picks path in the save dialog the window opens.
class SaveDialogAnswerer {
public:
    explicit SaveDialogAnswerer(std::string path) : path_(std::move(path)) {
        // Polls every 10 ms while the dialog's own event loop runs, and acts only once a file
        // dialog is the visible modal widget.
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            title = dialog->windowTitle().toStdString();
            // Typed into the name field, as a user does (selectFile races the folder's loading).
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) return;
            // The path bytes are decoded the way Qt decodes local file names, so the dialog hands
            // back the same bytes.
            name->setText(QFile::decodeName(QByteArray::fromStdString(path_)));
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as the Save button does
        });
        // The timer lives as long as the answerer, which the loop below destroys after each case.
        timer_.start();
    }
    std::string title;

private:
    std::string path_;
    QTimer timer_;
};

TEST_F(ResultsWindowTest, TheMenuExportsTheRowsPresentThroughASaveDialog) {
    const FileEntries entries = {file("a b.txt", "1", "xx"), file("say \"hi\"\n名.txt", "1", "xx"),
                                 file("\xFF.bin", "2", "y"), file("\xFF-2.bin", "2", "y"), file("gone.bin", "2", "y")};
    open(entries);
    // The rows present count, files gone or not: here the last row of group 2 was trashed.
    select({4});
    {
        // The confirmation is answered yes, so the row chosen above is trashed; its row stays in
        // the list.
        BoxAnswerer yes({true});
        controller().onDeleteToRecycleBin();
    }
    std::vector<ExportRow> expected;
    // The expected rows are the first four entries with their group, size and path.
    for (int i = 0; i < 4; ++i) expected.push_back({entries[i].group, entries[i].size, entries[i].path});

    // Menu items 12 and 13 are the CSV and JSON exports.
    const std::pair<int, std::string> cases[] = {{12, folder_ + "list.csv"}, {13, folder_ + "list.json"}};
    for (const auto& [item, path] : cases) {
        SaveDialogAnswerer answerer(path);
        window_->menu()->actions()[item]->trigger();
        EXPECT_EQ(answerer.title, item == 12 ? "导出列表" : "导出为 JSON");
        // The file holds exactly what csvText or jsonText gives for those rows.
        EXPECT_EQ(readFile(path), item == 12 ? csvText(expected) : jsonText(expected));
    }
}

TEST_F(ResultsWindowTest, AFailedExportSaysWhyAndWritesNothing) {
    open(files({"1", "1"}));
    const std::string path = folder_ + "missing/list.csv";
    // With no answers queued, the answerer only records the message text.
    BoxAnswerer boxes({});
    // The folder in the path doesn't exist, so the write fails with ENOENT.
    EXPECT_FALSE(controller().exportList(path, ResultsController::ExportFormat::Csv));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"导出失败，列表没有写入：" + std::string(std::strerror(ENOENT)) +
                                                    "\n" + path});
    // The export doesn't create the missing folder.
    EXPECT_FALSE(pathExists(folder_ + "missing"));
}

TEST_F(ResultsWindowTest, CtrlCCopiesTheSelectedPathsAsTextAndAsUris) {
    const FileEntries entries = {file("a b.txt", "1"), file("名 \xFF%.bin", "1"), file("c.bin", "2"), file("d.bin", "2")};
    open(entries);
    // Rows are selected as 3 then 1 but copied in list order.
    select({3, 1});
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&list(), Qt::Key_C, Qt::ControlModifier);

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QString::fromUtf8(entries[1].path + "\n" + entries[3].path));
    const QList<QByteArray> uris = data->data(QStringLiteral("text/uri-list")).split('\n');
    // Each URI line ends in CRLF, so splitting on LF leaves a CR on each line and an empty last
    // piece.
    ASSERT_EQ(uris.size(), 3);  // two lines ended by CRLF
    EXPECT_TRUE(uris[2].isEmpty());
    for (int i = 0; i < 2; ++i) {
        QByteArray uri = uris[i];
        ASSERT_TRUE(uri.endsWith('\r'));
        uri.chop(1);
        ASSERT_TRUE(uri.startsWith("file:///"));
        // Every byte is printable ASCII: the space, percent sign, CJK and the invalid byte are all
        // percent-escaped.
        for (const char c : uri) EXPECT_TRUE(c > ' ' && static_cast<unsigned char>(c) < 0x80) << uri.toStdString();
        EXPECT_EQ(QByteArray::fromPercentEncoding(uri.mid(7)).toStdString(), entries[i == 0 ? 1 : 3].path);
    }
}

}  // namespace
}  // namespace lanjing::testing
