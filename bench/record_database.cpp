// Times the record store: 100,000 records added in one open/close, then sorted by size into a
// second file, as a search does with its staging and sorted databases.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sqlite_record_database.h"

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    using lanjing::FieldDef;
    constexpr int kRecords = 100000;
    std::string dir = (std::filesystem::temp_directory_path() / "lanjing-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place through the string's writable buffer, so dir
    // names the new directory afterwards; the benchmark gives up with status 1 if it cannot be
    // made.
    if (!::mkdtemp(dir.data())) return 1;
    const std::string staging = dir + "/staging.EDB";
    const std::string sorted = dir + "/sorted.EDB";
    const std::vector<FieldDef> defs{{"文件路径与文件名", lanjing::kFieldTypeText, 512},
                                     {"文件大小", lanjing::kFieldTypeInt64, 512}};

    lanjing::SqliteRecordDatabase db;
    // Creating the file is left out of the timings. Its result starts the ok chain, so after any
    // failure each later step is skipped and the run ends in the failure message.
    bool ok = db.create(staging, defs);

    auto start = std::chrono::steady_clock::now();
    ok = ok && db.open(staging) && db.clear();
    for (int i = 0; ok && i < kRecords; ++i) {
        // Sizes are scattered so that sorting has real work to do. For example, i = 1 gives
        // 2654435761, and i = 2 gives 5308871522 % 5000000000 = 308871522.
        const std::int64_t size = (static_cast<std::int64_t>(i) * 2654435761LL) % 5000000000LL;
        // Paths are spread over 977 folder names and made unique by i. The loop condition checks
        // ok, so it stops at the first add that fails.
        ok = db.addRecord("/home/anna/数据/文件夹" + std::to_string(i % 977) + "/文件" + std::to_string(i) + ".bin", size);
    }
    // The add time is taken after close, so whatever close writes out counts toward it.
    db.close();
    const double addMs = millisecondsSince(start);

    start = std::chrono::steady_clock::now();
    // The database is opened again on the staging file because the earlier close ended that
    // session; sortInto writes the sorted copy to a separate file.
    ok = ok && db.open(staging) && db.sortInto(sorted, "文件大小", false);
    db.close();
    const double sortMs = millisecondsSince(start);

    start = std::chrono::steady_clock::now();
    std::int64_t count = 0;
    if (ok && db.open(sorted)) {
        // Reading goes on until the text field reads back as std::monostate, which the loop takes
        // as the end of the records.
        while (!std::holds_alternative<std::monostate>(db.read("文件路径与文件名"))) {
            // The size is read only so that its cost is part of the read time; the value is thrown
            // away.
            db.read("文件大小");
            ++count;
            db.skip();
        }
        db.close();
    }
    const double readMs = millisecondsSince(start);

    // The temporary directory goes before the result is checked, so a failed run leaves no files
    // behind either.
    std::filesystem::remove_all(dir);
    // Comparing the count with kRecords catches records lost in adding or sorting, even when every
    // call reported success.
    if (!ok || count != kRecords) {
        std::fprintf(stderr, "record database benchmark failed\n");
        return 1;
    }
    std::printf("add %d records in one open/close: %.1f ms\n", kRecords, addMs);
    std::printf("sort them by size into a new file:  %.1f ms\n", sortMs);
    std::printf("read them back record by record:   %.1f ms\n", readMs);
    return 0;
}
