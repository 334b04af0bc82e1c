// The folder and exclusion lists in the configuration file, plain folder paths and the folders of
// a dropped URI list, all by exact bytes.
#include <gtest/gtest.h>

#include <glib.h>

#include "app/app_state.h"
#include "app/folder_items.h"
#include "platform/ini_file.h"
#include "support/temp_tree.h"

namespace lanjing::testing {
namespace {

TEST(FolderItems, ListsSurviveTheConfigurationFileByteForByte) {
    TempTree tree;
    AppState state;
    state.programDir = tree.makeDir("program");
    state.programDir.pop_back();
    ASSERT_TRUE(writeIniValue(state.configFile(), "配置", "首次使用", "否"));
    state.folderTexts = {"/home/anna/照片", "/tmp/line\nbreak", "/x;y=z", "/bad\xff\xfe name", "/100%25 %", "/a|b",
                         "/ leading space", "/back\\slash", "/#hash", "/[配置]", "/tab\there"};
    state.excludedTexts = {"/home/anna/照片/缓存", "/;comment", "/\x80\x81"};
    ASSERT_TRUE(saveFolderLists(state));

    // One line per list, so the file stays a plain ini file whatever the paths hold.
    const std::string text = readFile(state.configFile());
    EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr));
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 4u) << text;
    EXPECT_EQ(readIniValue(state.configFile(), "配置", "首次使用"), "否");

    AppState next;
    next.programDir = state.programDir;
    loadFolderLists(next);
    EXPECT_EQ(next.folderTexts, state.folderTexts);
    EXPECT_EQ(next.excludedTexts, state.excludedTexts);

    // Emptied lists read back empty.
    next.folderTexts.clear();
    next.excludedTexts.clear();
    ASSERT_TRUE(saveFolderLists(next));
    loadFolderLists(state);
    EXPECT_TRUE(state.folderTexts.empty());
    EXPECT_TRUE(state.excludedTexts.empty());
}

TEST(FolderItems, ValuesThatCannotBeReadBackAndRepeatsAreDropped) {
    EXPECT_EQ(decodeFolderList("relative|%ZZ|/ok|%00x|/%E7%85%A7|||/a%2Fb/|/ok/"),
              (std::vector<std::string>{"/ok", "/\xe7\x85\xa7", "/a/b"}));
    EXPECT_TRUE(decodeFolderList("").empty());
    EXPECT_EQ(encodeFolderList({}), "");
    EXPECT_EQ(encodeFolderList({"/照片 1", "/a|b"}), "/照片%201|/a%7Cb");
}

TEST(FolderItems, PlainPathsKeepTheirBytes) {
    const struct {
        std::string path, plain;
    } cases[] = {
        {"/a/b/", "/a/b"},       {"/a//b/./c/../d", "/a/b/d"}, {"/", "/"},     {"relative/x", ""},
        {"", ""},                {"/\xff\xfe/", "/\xff\xfe"},  {"/照片", "/照片"}, {std::string("/a\0b", 4), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(plainFolderPath(c.path), c.plain) << c.path;
    EXPECT_EQ(folderItemText("/home/anna"), "/home/anna 文件夹");
    EXPECT_EQ(exclusionItemText("/home/anna"), "/home/anna 排除");
}

TEST(FolderItems, DroppedUrisGiveTheFoldersExactBytes) {
    TempTree tree;
    // A name with a space, a percent sign, a Chinese character and a byte that is not UTF-8.
    const std::string odd = tree.makeDir("中 %\xff");
    const std::string plain = tree.makeDir("plain");
    tree.writeFile("file.txt", "x");
    gchar* escaped = g_uri_escape_string(tree.root().c_str(), "/", FALSE);
    const std::string base = std::string("file://") + escaped;
    g_free(escaped);

    const std::string uris = "# a comment line\r\n" + base + "%E4%B8%AD%20%25%FF/\r\n" +  // the odd folder
                             base + "file.txt\r\n" +                                     // a file, not a folder
                             base + "missing\r\n" +                                      // gone
                             "http://example.org/x\r\n" +                                // no local file
                             "file://far.example.org" + tree.root() + "plain\r\n" +     // another machine
                             "file://localhost" + base.substr(7) + "plain\n";           // LF only, localhost
    EXPECT_EQ(foldersFromUriList(uris), (std::vector<std::string>{odd.substr(0, odd.size() - 1), plain.substr(0, plain.size() - 1)}));
    EXPECT_TRUE(foldersFromUriList("").empty());
}

}  // namespace
}  // namespace lanjing::testing
