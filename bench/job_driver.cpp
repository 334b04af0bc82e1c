// Headless benchmark driver: runs one whole search job, walk to final groups, through the same
// stage functions the worker calls and in the worker's order, and reports every stage's time,
// the bytes read while comparing, the peak memory and the groups (paths as hex) for the checker.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "job/file_entry.h"
#include "job/job_context.h"
#include "job/progress_state.h"
#include "finder/candidates.h"
#include "finder/grouping.h"
#include "finder/verdict_cache.h"
#include "platform/sqlite_record_database.h"
#include "platform/window_runtime.h"
#include "scanner/file_list.h"
#include "scanner/size_filter.h"
#include "scanner/staging.h"
#include "scanner/walk.h"
#include "silent_window.h"

namespace {

using lanjing::bench::SilentWindow;

// Command-line settings. Root and work are required, and parseOptions ends the program through
// usage without them. The threshold (10485760 bytes, 10 MiB, by default) and the interpreter path
// go straight into the job context. When groupsFile is empty the groups go to standard output;
// when stagesFile is empty no JSON is written.
struct Options {
    std::string root;
    std::int64_t threshold = 10485760;
    std::string work;
    std::string python = "/usr/bin/python3";
    std::string groupsFile;
    std::string stagesFile;
};

// Status 2 is never returned by main itself, so it only ever means bad arguments.
[[noreturn]] void usage() {
    std::cerr << "usage: bench_job_driver --root DIR --work DIR [--threshold BYTES] [--python PATH]\n"
                 "                        [--groups FILE] [--stages FILE]\n";
    std::exit(2);
}

// Every option takes a value. A flag in last position with nothing after it, or an unknown flag,
// ends the program through usage. A repeated flag keeps its last value. A non-numeric threshold
// makes std::stoll throw, and nothing here catches it.
Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) usage();
        const std::string value = argv[++i];
        if (arg == "--root") o.root = value;
        else if (arg == "--threshold") o.threshold = std::stoll(value);
        else if (arg == "--work") o.work = value;
        else if (arg == "--python") o.python = value;
        else if (arg == "--groups") o.groupsFile = value;
        else if (arg == "--stages") o.stagesFile = value;
        else usage();
    }
    if (o.root.empty() || o.work.empty()) usage();
    return o;
}

// Bytes this process has read through read-like calls, children that have been waited for
// included (the kernel adds a reaped child's I/O counts to its parent's).
std::int64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    // Each line of /proc/self/io reads as a key with its colon followed by a number, so "rchar:
    // 123" yields key "rchar:" and 123. Returns -1 when the file cannot be read or has no rchar
    // line.
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

// The driver's own peak; the interpreter's is measured apart, since a spawned child's figure
// also counts the parent's pages it shared until exec.
long peakRssKib() {
    // On Linux ru_maxrss is in kilobytes and covers the whole life of the process. Read at the
    // end, it is therefore the peak over all stages.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Each byte becomes two lowercase hex digits, high nibble first, so "a/" (0x61 0x2f) gives "612f".
// This keeps tabs, newlines or arbitrary bytes in a path from breaking the tab-separated group
// lines.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// This uses the realtime clock, not steady_clock, because these readings are compared with the
// file timestamps from fileTimes, which are on the same wall clock.
double wallNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Birth and last modification of a file in wall-clock seconds; 0 when unknown.
std::pair<double, double> fileTimes(const std::string& path) {
    struct statx sx {};
    // When statx fails, both times are 0. When the filesystem does not report a birth time
    // (STATX_BTIME missing from stx_mask), only the birth time is 0. Either way main's ordering
    // check rejects the times and leaves the comparison split empty.
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) != 0) return {0, 0};
    const auto seconds = [](const statx_timestamp& t) { return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9; };
    return {(sx.stx_mask & STATX_BTIME) ? seconds(sx.stx_btime) : 0, seconds(sx.stx_mtime)};
}

// Runs each stage once, synchronously, and appends its name and steady-clock duration in call
// order; main reports that order as stage_order. A stage that throws records nothing.
class StageClock {
public:
    template <typename F>
    void run(const char* name, F&& stage) {
        const auto start = std::chrono::steady_clock::now();
        stage();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        stages_.emplace_back(name, took.count());
    }
    const std::vector<std::pair<std::string, double>>& stages() const { return stages_; }

private:
    std::vector<std::pair<std::string, double>> stages_;
};

}  // namespace

int main(int argc, char** argv) {
    const Options opt = parseOptions(argc, argv);
    // The work path gets a trailing slash because file names such as the staging database and the
    // script are appended to it directly. The mkdir results are ignored, so folders that already
    // exist are fine.
    const std::string work = opt.work + "/";
    const std::string dbDir = opt.work + lanjing::kDbFolderName;
    ::mkdir(opt.work.c_str(), 0700);
    ::mkdir(dbDir.c_str(), 0700);
    const std::string stagingDb = work + lanjing::kDbFileName;
    const std::string sortedDb = dbDir + lanjing::kDbFileName;

    lanjing::SqliteRecordDatabase db;
    lanjing::ProgressState progress;
    SilentWindow window;
    std::stop_source stop;
    // Nothing here ever requests a stop on the token, so the job always runs to its end.
    lanjing::JobContext ctx{progress, window, db, stop.get_token(), opt.threshold, work, opt.python};

    // As at start-up: the staging database exists before the first search.
    struct stat st {};
    // The staging database is created only when no file exists at its path, with a text path field
    // and an int64 size field.
    if (::stat(stagingDb.c_str(), &st) != 0) {
        const std::vector<lanjing::FieldDef> defs{{lanjing::kPathFieldName, lanjing::kFieldTypeText, 512},
                                                  {lanjing::kSizeFieldName, lanjing::kFieldTypeInt64, 512}};
        if (!db.create(stagingDb, defs)) {
            std::cerr << "cannot create " << stagingDb << "\n";
            return 1;
        }
    }

    // runScanJob, then runCompareJob, stage by stage.
    StageClock clock;
    const auto jobStart = std::chrono::steady_clock::now();
    lanjing::FileEntries duplicates;
    std::size_t filesListed = 0, pathBytes = 0, listingBytes = 0, keptCount = 0;
    std::int64_t candidates = 0;
    std::int64_t candidateBytes = 0;
    std::int64_t comparisonRead = 0;
    std::int64_t cacheBytesBefore = 0;  // the verdict cache file as the search found it
    std::int64_t searchesRemembered = 0;
    std::vector<std::pair<std::string, double>> split;  // the comparison stage in parts, from file times
    lanjing::FileEntries kept;
    {
        // As in the worker, the walk's list lives only until the size filter is done.
        lanjing::FileList files;
        clock.run("walk", [&] { lanjing::collectFiles({opt.root}, files, ctx); });
        clock.run("size filter", [&] { lanjing::filterBySize(files, kept, ctx); });
        // These counts are read inside the block because the FileList is destroyed at its closing
        // brace.
        filesListed = files.seenCount();
        pathBytes = files.pathBytes();
        listingBytes = files.memoryBytes();
        keptCount = kept.size();
    }
    // When the size filter keeps nothing, every later stage is skipped. Their timings are then
    // absent, duplicates stays empty and the group output is empty.
    if (!kept.empty()) {
        clock.run("staging", [&] { lanjing::writeStaging(stagingDb, kept, ctx); });
        clock.run("sort", [&] { lanjing::sortStaging(stagingDb, lanjing::kSizeFieldName, sortedDb, ctx); });
        // Replacing kept with an empty list releases its memory before the candidates are loaded,
        // so the peak RSS reflects the two lists never being held together.
        kept = lanjing::FileEntries();
        clock.run("loading", [&] { lanjing::loadCandidates(sortedDb, duplicates, ctx); });
        if (!duplicates.empty()) {
            clock.run("equal-size filter", [&] { lanjing::markEqualSizeNeighbours(duplicates, ctx); });
            candidates = static_cast<std::int64_t>(duplicates.size());
            for (const auto& e : duplicates) candidateBytes += e.size;
            // rchar includes reaped children, so the interpreter's reads fall inside this
            // difference only if it has been waited for by the time the second reading is taken.
            const std::int64_t before = bytesRead();
            const double wallStart = wallNow();
            clock.run("comparison and grouping", [&] {
                // As the worker does: the verdicts of earlier searches, beside the sorted database.
                lanjing::VerdictCache cache(dbDir + lanjing::kVerdictCacheFileName);
                struct stat cacheFile {};
                if (::stat(cache.path().c_str(), &cacheFile) == 0) cacheBytesBefore = cacheFile.st_size;
                searchesRemembered = cache.searchCount();
                lanjing::findDuplicates(duplicates, ctx, &cache);
            });
            const double wallEnd = wallNow();
            comparisonRead = bytesRead() - before;
            // The script is written when the ordering is done; the interpreter creates the result
            // file before its first comparison and writes it after its last one.
            const double scriptWritten = fileTimes(work + "2014.py").second;
            const auto [resultCreated, resultWritten] = fileTimes(work + "2014.txt");
            if (scriptWritten >= wallStart && resultCreated >= scriptWritten && resultWritten >= resultCreated &&
                wallEnd >= resultWritten) {
                split = {{"ordering and script writing", scriptWritten - wallStart},
                         {"interpreter start-up", resultCreated - scriptWritten},
                         {"script comparisons", resultWritten - resultCreated},
                         {"result wait and grouping", wallEnd - resultWritten}};
            }
        }
    }
    const std::chrono::duration<double> total = std::chrono::steady_clock::now() - jobStart;

    // The set counts distinct group texts. Each duplicate gives one line: its group, a tab, then
    // its path in hex.
    std::set<std::string> groups;
    std::ostringstream groupLines;
    for (const auto& e : duplicates) {
        groups.insert(e.group);
        groupLines << e.group << '\t' << hex(e.path) << '\n';
    }
    if (!opt.groupsFile.empty()) {
        // The groups file is truncated on every run, while the stages file (below) is appended to,
        // so repeated runs add one JSON object per line.
        std::ofstream(opt.groupsFile, std::ios::binary | std::ios::trunc) << groupLines.str();
    } else {
        std::cout << groupLines.str();
    }

    std::ostringstream json;
    json << "{\"stages\": {";
    for (std::size_t i = 0; i < clock.stages().size(); ++i) {
        json << (i ? ", " : "") << jsonText(clock.stages()[i].first) << ": " << clock.stages()[i].second;
    }
    // Stage names go out again as an array because a JSON object's keys carry no order for a
    // reader.
    json << "}, \"stage_order\": [";
    for (std::size_t i = 0; i < clock.stages().size(); ++i) {
        json << (i ? ", " : "") << jsonText(clock.stages()[i].first);
    }
    json << "], \"comparison_parts\": {";
    for (std::size_t i = 0; i < split.size(); ++i) {
        json << (i ? ", " : "") << jsonText(split[i].first) << ": " << split[i].second;
    }
    // Doubles are written with the stream's default precision of six significant digits.
    json << "}, \"total\": " << total.count() << ", \"files_listed\": " << filesListed
         << ", \"path_bytes\": " << pathBytes << ", \"listing_bytes\": " << listingBytes
         << ", \"kept\": " << keptCount << ", \"candidates\": " << candidates
         << ", \"candidate_bytes\": " << candidateBytes << ", \"duplicates\": " << duplicates.size()
         << ", \"groups\": " << groups.size() << ", \"comparison_bytes_read\": " << comparisonRead
         << ", \"cache_bytes_before\": " << cacheBytesBefore << ", \"searches_remembered\": " << searchesRemembered
         << ", \"rss_self_kib\": " << peakRssKib() << ", \"message_boxes\": " << window.boxes
         << ", \"python\": " << jsonText(opt.python) << "}\n";
    if (!opt.stagesFile.empty()) {
        std::ofstream(opt.stagesFile, std::ios::app) << json.str();
    }
    for (const auto& [name, seconds] : clock.stages()) {
        std::fprintf(stderr, "%-24s %9.1f ms\n", name.c_str(), seconds * 1000);
    }
    for (const auto& [name, seconds] : split) {
        std::fprintf(stderr, "  %-28s %9.1f ms\n", name.c_str(), seconds * 1000);
    }
    std::fprintf(stderr, "%-24s %9.1f ms\n", "whole job", total.count() * 1000);
    std::fprintf(stderr, "files listed %zu, kept %zu, candidates %lld, duplicates %zu in %zu groups, "
                         "%.1f MiB read while comparing (interpreter %s)\n",
                 filesListed, keptCount, static_cast<long long>(candidates), duplicates.size(), groups.size(),
                 comparisonRead / 1048576.0, opt.python.c_str());
    // Returns 3 when any message box reached the silent window, so such a run counts as failed
    // even though its groups and stages were written.
    return window.boxes == 0 ? 0 : 3;
}
