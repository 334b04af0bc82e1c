// Benchmark driver for the listing and the size filter: walks one root as a drive, keeps the
// files of at least the threshold, and prints the time, the counts and the memory per listed file.
//
//   bench_walk ROOT [THRESHOLD_BYTES]      (threshold 10485760 by default)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/file_entry.h"
#include "app/job_context.h"
#include "app/progress_state.h"
#include "scanner/size_filter.h"
#include "scanner/walk.h"

namespace {

using namespace lanjing;

// A window that shows nothing; message boxes answer OK and go to stderr.
class SilentWindow : public WindowRuntime {
public:
    void setCaption(const std::string&, const std::string&) override {}
    std::string caption(const std::string&) override { return {}; }
    void setDisabled(const std::string&, bool) override {}
    bool isDisabled(const std::string&) override { return false; }
    void setAlignment(const std::string&, int) override {}
    int alignment(const std::string&) override { return 0; }
    void setTimerPeriod(const std::string&, int) override {}
    int timerPeriod(const std::string&) override { return 0; }
    Rect geometry(const std::string&) override { return {}; }
    void setGeometry(const std::string&, const Rect&) override {}
    int clientWidth(const std::string&) override { return 0; }
    int clientHeight(const std::string&) override { return 0; }
    int comboSelection(const std::string&) override { return -1; }
    void setComboSelection(const std::string&, int) override {}
    std::int64_t comboItemValue(const std::string&, int) override { return -1; }
    int checkListCount(const std::string&) override { return 0; }
    std::string checkListText(const std::string&, int) override { return {}; }
    void checkListAppend(const std::string&, const std::string&) override {}
    bool isChecked(const std::string&, int) override { return false; }
    void setChecked(const std::string&, int, bool) override {}
    int rowCount(const std::string&) override { return 0; }
    std::string cellText(const std::string&, int, int) override { return {}; }
    void setCellText(const std::string&, int, int, const std::string&) override {}
    void appendRows(const std::string&, const std::vector<Row>&) override {}
    void deleteRow(const std::string&, int) override {}
    void deleteRows(const std::string&, const std::vector<int>&) override {}
    std::vector<int> selectedRows(const std::string&) override { return {}; }
    int currentRow(const std::string&) override { return -1; }
    int columnWidth(const std::string&, int) override { return 0; }
    void setColumnWidth(const std::string&, int, int) override {}
    int messageBox(const std::string& text, int, const std::string&) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return kBoxAnswerOk;
    }
    void postFeedback(const std::string&) override {}
    void playWave(const std::vector<std::uint8_t>&) override {}
    void playMusicFile(const std::string&) override {}
    void stopSound() override {}
    void beep() override {}
};

// The listing and the filter never touch the record store.
class NoRecordDatabase : public RecordDatabase {
public:
    bool create(const std::string&, const std::vector<FieldDef>&) override { return false; }
    bool open(const std::string&) override { return false; }
    bool clear() override { return false; }
    bool addRecord(std::string_view, std::int64_t) override { return false; }
    bool sortInto(const std::string&, std::string_view, bool) override { return false; }
    void close() override {}
    void closeAll() override {}
    std::string fieldName(int) override { return {}; }
    std::int64_t recordCount() override { return 0; }
    FieldValue read(std::string_view) override { return {}; }
    bool markDeleted() override { return false; }
    bool skip() override { return false; }
    bool purgeDeleted() override { return false; }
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
    const double count = files.empty() ? 1.0 : static_cast<double>(files.size());
    std::printf("time_s=%.4f list_s=%.4f filter_s=%.4f files=%zu kept=%zu raw_path_bytes_per_file=%.1f "
                "list_bytes_per_file=%.1f peak_rss_growth_bytes_per_file=%.1f\n",
                seconds(start, filtered), seconds(start, listed), seconds(listed, filtered), files.size(),
                kept.size(), static_cast<double>(files.pathBytes()) / count,
                static_cast<double>(files.memoryBytes()) / count, static_cast<double>(rssGrowthKiB) * 1024.0 / count);
    return 0;
}
