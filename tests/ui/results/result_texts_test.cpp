// Folder and name of a path, the size texts, and trimming blanks around a path.
#include <gtest/gtest.h>

#include "ui/results/result_texts.h"

namespace lanjing {
namespace {

TEST(SplitPath, SplitsAtTheLastSlashKeepingEveryByte) {
    struct Case {
        std::string path, folder, name;
    };
    const Case cases[] = {
        {"/home/anna/a.iso", "/home/anna/", "a.iso"},
        {"/a.iso", "/", "a.iso"},
        {"a.iso", "", "a.iso"},
        {"/home/anna/", "/home/anna/", ""},
        // A GBK folder name whose second byte is 0x5C ("\" on Windows) and a name that is not UTF-8.
        {"/\xD5\x5C\xC4\xBF/\xFF\xFE.bin", "/\xD5\x5C\xC4\xBF/", "\xFF\xFE.bin"},
        {"/数据/镜像 1.iso", "/数据/", "镜像 1.iso"},
    };
    for (const Case& c : cases) {
        const SplitPath parts = splitPath(c.path);
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
        EXPECT_EQ(parts.folder + parts.name, c.path);
    }
}

TEST(SizeText, ThreeSignificantDigitsWithAUnit) {
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0 字节"},
        {532, "532 字节"},
        {1023, "1023 字节"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {2047, "1.99 KB"},  // truncated, never rounded up
        {10 * 1024, "10.0 KB"},
        {999 * 1024 + 1023, "999 KB"},
        {1000 * 1024, "0.97 MB"},  // a unit steps up before the number reaches four digits
        {12897485, "12.3 MB"},
        {52428800, "50.0 MB"},
        {524288000, "500 MB"},
        {1095216661, "1.02 GB"},
        {1095216660, "1.01 GB"},
        {1099511627776LL, "1.00 TB"},
        {INT64_MAX, "7.99 EB"},
    };
    for (const auto& [size, text] : cases) {
        EXPECT_EQ(sizeText(size), text) << size;
        EXPECT_LE(sizeText(size).size(), 50u);
    }
}

}  // namespace
}  // namespace lanjing
