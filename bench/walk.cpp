// Benchmark driver for the listing and the size filter: walks one root as a drive, keeps the
// files of at least the threshold, and prints the time, the counts and the memory per file met.
//
//   bench_walk ROOT [THRESHOLD_BYTES]      (threshold 10485760 by default)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "job/file_entry.h"
#include "job/job_context.h"
#include "job/progress_state.h"
#include "scanner/size_filter.h"
#include "scanner/walk.h"
#include "silent_window.h"

namespace {

using namespace lanjing;

using lanjing::bench::SilentWindow;

// The listing and the filter never touch the record store.
class NoRecordDatabase : public RecordDatabase {
public:
    bool create(const std::string&, const std::vector<FieldDef>&) override { return false; }
    bool open(const std::string&) override { return false; }
    bool clear() override { return false; }
    bool addRecord(std::string_view, std::int64_t) override { return false; }
    bool sortInto(const std::string&, std::string_view, bool, std::stop_token) override { return false; }
    bool close() override { return true; }
    void closeAll() override {}
    std::string fieldName(int) override { return {}; }
    std::int64_t recordCount() override { return 0; }
    FieldValue read(std::string_view) override { return {}; }
    bool markDeleted() override { return false; }
    bool skip() override { return false; }
    bool purgeDeleted() override { return false; }
    std::string lastError() override { return {}; }
};

// Peak resident memory of this process image in KiB (VmHWM: unlike ru_maxrss it does not carry
// the parent's peak across exec).
long peakRssKiB() {
    long kib = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
        std::fclose(status);
    }
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s ROOT [THRESHOLD_BYTES]\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const std::int64_t threshold = argc == 3 ? std::strtoll(argv[2], nullptr, 10) : 10485760;

    ProgressState progress;
    SilentWindow window;
    NoRecordDatabase db;
    JobContext ctx{.progress = progress,
                   .window = window,
                   .db = db,
                   .stop = {},
                   .sizeThreshold = threshold,
                   .tempDir = {},
                   .python = "python3"};

    const long rssBefore = peakRssKiB();
    const auto start = std::chrono::steady_clock::now();
    FileList files;
    collectFiles({root}, files, ctx);
    const auto listed = std::chrono::steady_clock::now();
    FileEntries kept;
    filterBySize(files, kept, ctx);
    const auto filtered = std::chrono::steady_clock::now();
    const long rssGrowthKiB = peakRssKiB() - rssBefore;

    const auto seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    const double count = files.seenCount() == 0 ? 1.0 : static_cast<double>(files.seenCount());
    std::printf("time_s=%.4f list_s=%.4f filter_s=%.4f files=%zu kept=%zu raw_path_bytes_per_file=%.1f "
                "list_bytes_per_file=%.1f peak_rss_growth_bytes_per_file=%.1f\n",
                seconds(start, filtered), seconds(start, listed), seconds(listed, filtered), files.seenCount(),
                kept.size(), static_cast<double>(files.pathBytes()) / count,
                static_cast<double>(files.memoryBytes()) / count, static_cast<double>(rssGrowthKiB) * 1024.0 / count);
    return 0;
}
