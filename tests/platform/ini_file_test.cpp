// The configuration file: values read and written key by key in readable UTF-8, the rest of the
// file kept, and files that cannot be used read as empty.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/ini_file.h"
#include "support/temp_tree.h"
#include "support/unprivileged_child.h"

namespace lanjing {
namespace {

using testing::TempTree;
using testing::readFile;
using testing::handToUnprivilegedUser;
using testing::runUnprivileged;

TEST(IniFile, ValueWrittenIsReadBackAndStoredAsPlainUtf8) {
    TempTree tree;
    const std::string file = tree.path("岚镜重复文件-配置.ini");
    EXPECT_EQ(readIniValue(file, "配置", "首次使用"), "");
    ASSERT_TRUE(writeIniValue(file, "配置", "首次使用", "否"));
    EXPECT_EQ(readIniValue(file, "配置", "首次使用"), "否");
    const std::string text = readFile(file);
    EXPECT_NE(text.find("[配置]"), std::string::npos) << text;
    EXPECT_NE(text.find("首次使用=否"), std::string::npos) << text;
    // Writing again replaces the value; other keys and sections read as empty.
    ASSERT_TRUE(writeIniValue(file, "配置", "首次使用", "是"));
    EXPECT_EQ(readIniValue(file, "配置", "首次使用"), "是");
    EXPECT_EQ(readIniValue(file, "配置", "其他"), "");
    EXPECT_EQ(readIniValue(file, "其他", "首次使用"), "");
}

TEST(IniFile, WritingKeepsCommentsOtherKeysAndOtherSections) {
    TempTree tree;
    const std::string file = tree.writeFile("config.ini",
                                            "# 用户的注释\n"
                                            "[窗口]\n"
                                            "宽度=340\n"
                                            "\n"
                                            "[配置]\n"
                                            "; 另一条注释\n"
                                            "语言=中文\n"
                                            "首次使用=\n");
    EXPECT_EQ(readIniValue(file, "配置", "首次使用"), "");  // an empty value is no value
    ASSERT_TRUE(writeIniValue(file, "配置", "首次使用", "否"));
    const std::string text = readFile(file);
    for (const char* kept : {"# 用户的注释", "; 另一条注释", "[窗口]", "宽度=340", "语言=中文", "首次使用=否"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " missing from:\n" << text;
    EXPECT_EQ(readIniValue(file, "窗口", "宽度"), "340");
    EXPECT_EQ(readIniValue(file, "配置", "语言"), "中文");
}

TEST(IniFile, AFileThatCannotBeUsedReadsAsEmptyAndIsNotReplaced) {
    TempTree tree;
    const std::string garbled = "this is no ini file\n首次使用=否\n";
    const std::string notIni = tree.writeFile("garbled.ini", garbled);
    EXPECT_EQ(readIniValue(notIni, "配置", "首次使用"), "");
    EXPECT_FALSE(writeIniValue(notIni, "配置", "首次使用", "否"));
    EXPECT_EQ(readFile(notIni), garbled);

    EXPECT_EQ(readIniValue(tree.makeDir("folder.ini"), "配置", "首次使用"), "");
    EXPECT_FALSE(writeIniValue(tree.path("folder.ini"), "配置", "首次使用", "否"));
    EXPECT_FALSE(writeIniValue(tree.path("missing/config.ini"), "配置", "首次使用", "否"));
}

TEST(IniFile, AnUnreadableFileReadsAsEmptyAndIsNotReplaced) {
    TempTree tree;
    const std::string content = "[配置]\n首次使用=是\n";
    const std::string file = tree.writeFile("config.ini", content);
    handToUnprivilegedUser(tree);
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    // Root reads every file: reading and writing run as an unprivileged user that owns the
    // file and may write its folder, so only the file's own permissions stop it.
    const auto used = runUnprivileged([&] {
        const std::string read = readIniValue(file, "配置", "首次使用");
        const bool written = writeIniValue(file, "配置", "首次使用", "否");
        return "read \"" + read + "\", written " + (written ? "yes" : "no");
    });
    ASSERT_TRUE(used);
    EXPECT_EQ(*used, "read \"\", written no");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(readFile(file), content);
    EXPECT_EQ(readIniValue(file, "配置", "首次使用"), "是");
}

}  // namespace
}  // namespace lanjing
