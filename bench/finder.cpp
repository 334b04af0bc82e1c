// Benchmark of the duplicate finder's two reading steps on a few generated large files: the
// fingerprint ordering of equal-size runs (time and bytes read) and the comparison through the
// generated Python script, timed side by side with `cmp` on the same pairs run one after another.
//   bench_finder [MiB per file, default 64] [folder for the files, default $TMPDIR] [python, default python3]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "finder/comparison_script.h"
#include "finder/ordering.h"
#include "platform/child_process.h"

using namespace lanjing;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Deterministic pseudo-random content (xorshift), written in 1 MiB blocks.
std::string randomBytes(std::size_t size, std::uint64_t seed) {
    std::string bytes(size, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(&bytes[i], &x, 8);
    }
    return bytes;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

struct Timed {
    double seconds;
    std::vector<int> results;
};

Timed runScript(const std::vector<std::string>& pairPaths, const std::string& tempDir, const std::string& python) {
    const auto start = Clock::now();
    ScriptRun run = writeAndLaunchScript(pairPaths, tempDir, python);
    WaitOutcome outcome = waitForResults(run, pairPaths.size() / 2, {});
    if (outcome.status != WaitOutcome::kComplete) std::fprintf(stderr, "script failed: %s\n", outcome.failure.c_str());
    return {secondsSince(start), outcome.pairResults};
}

Timed runCmp(const std::vector<std::string>& pairPaths) {
    const auto start = Clock::now();
    std::vector<int> results;
    for (std::size_t i = 0; i + 1 < pairPaths.size(); i += 2) {
        ChildProcess cmp;
        cmp.start("cmp", {"cmp", "-s", pairPaths[i], pairPaths[i + 1]});
        cmp.waitForExit(std::chrono::hours(1), {});
        results.push_back(cmp.exitCode() == 0 ? 1 : 0);
    }
    return {secondsSince(start), results};
}

// Bytes the interpreter read while running the script: rchar of /proc/self/io at its end,
// less that of the same wrapper on a script with no pairs.
long long interpreterReads(const std::vector<std::string>& pairPaths, const std::string& tempDir,
                           const std::string& python) {
    const std::string wrapper = tempDir + "bench-io.py";
    const std::string report = tempDir + "bench-io.txt";
    writeFile(wrapper,
              "import runpy, sys\n"
              "runpy.run_path(sys.argv[1], run_name='__main__')\n"
              "rchar = [l for l in open('/proc/self/io') if l.startswith('rchar')][0].split()[1]\n"
              "open(sys.argv[2], 'w').write(rchar)\n");
    auto measure = [&](const std::vector<std::string>& paths) {
        ScriptRun run = writeAndLaunchScript(paths, tempDir, "true");  // writes the script only
        ChildProcess child;
        child.start(python, {python, wrapper, run.scriptPath, report});
        child.waitForExit(std::chrono::hours(1), {});
        std::ifstream in(report);
        long long value = -1;
        in >> value;
        return value;
    };
    return measure(pairPaths) - measure({});
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = argc > 2 ? argv[2] : (tmp && *tmp ? tmp : "/tmp");
    const std::string dir = base + "/lanjing-bench-finder-" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir + "private");
    ::chmod((dir + "private").c_str(), 0700);
    const std::string tempDir = dir + "private/";
    const std::string python = argc > 3 ? argv[3] : "python3";
    const std::int64_t size = static_cast<std::int64_t>(mib) << 20;

    std::printf("files of %zu MiB in %s, interpreter %s\n", mib, dir.c_str(), python.c_str());
    // Run 1 (size S): X twice, Y twice, Y with its last byte changed, Y with a middle byte changed.
    const std::string x = randomBytes(size, 1);
    std::string y = randomBytes(size, 2);
    writeFile(dir + "x1", x);
    writeFile(dir + "y1", y);
    writeFile(dir + "x2", x);
    writeFile(dir + "y2", y);
    y.back() ^= 1;
    writeFile(dir + "y-last", y);
    y.back() ^= 1;
    y[y.size() / 2] ^= 1;
    writeFile(dir + "y-middle", y);
    // Run 2 (size S + 1): two copies of a split archive whose parts share their ends.
    std::string part = randomBytes(size + 1, 3);
    writeFile(dir + "a.001", part);
    writeFile(dir + "b.001", part);
    part[part.size() / 2] ^= 0x55;
    writeFile(dir + "a.002", part);
    writeFile(dir + "b.002", part);

    FileEntries run1, run2;
    for (const char* name : {"x1", "y1", "x2", "y-last", "y2", "y-middle"}) run1.push_back({dir + name, size, 1, ""});
    for (const char* name : {"a.001", "a.002", "b.001", "b.002"}) run2.push_back({dir + name, size + 1, 1, ""});

    for (FileEntries* entries : {&run1, &run2}) {
        const auto start = Clock::now();
        const OrderingStats stats = orderEqualSizeRuns(*entries, {});
        const double took = secondsSince(start);
        std::printf("ordering of %zu files: %.3f s, %lld bytes read (%lld fingerprinted, %lld read whole; "
                    "bound 2 x 64 KiB each + whole files: %lld)\n",
                    entries->size(), took, static_cast<long long>(stats.bytesRead),
                    static_cast<long long>(stats.filesFingerprinted), static_cast<long long>(stats.filesHashedWhole),
                    static_cast<long long>(entries->size() * 2 * kFingerprintEdgeBytes +
                                           stats.filesHashedWhole * (*entries)[0].size));
        std::printf("  order:");
        for (const FileEntry& entry : *entries) std::printf(" %s", entry.path.substr(dir.size()).c_str());
        std::printf("\n");
    }

    FileEntries all = run1;
    all.insert(all.end(), run2.begin(), run2.end());
    const std::vector<std::string> pairPaths = buildPairPaths(all);
    std::printf("pairs: %zu\n", pairPaths.size() / 2);

    // Warm the cache once for both, then alternate.
    runCmp(pairPaths);
    std::vector<double> scriptTimes, cmpTimes;
    std::vector<int> scriptResults, cmpResults;
    for (int round = 0; round < 3; ++round) {
        Timed s = runScript(pairPaths, tempDir, python);
        Timed c = runCmp(pairPaths);
        scriptTimes.push_back(s.seconds);
        cmpTimes.push_back(c.seconds);
        scriptResults = s.results;
        cmpResults = c.results;
    }
    std::printf("results agree with cmp: %s\n", scriptResults == cmpResults ? "yes" : "NO");
    std::printf("comparison by script: median %.3f s, min %.3f s\n", median(scriptTimes),
                *std::min_element(scriptTimes.begin(), scriptTimes.end()));
    std::printf("cmp, pairs one after another: median %.3f s, min %.3f s\n", median(cmpTimes),
                *std::min_element(cmpTimes.begin(), cmpTimes.end()));
    std::printf("ratio script / cmp (medians): %.2f\n", median(scriptTimes) / median(cmpTimes));

    // What the pairs require: equal pairs both files whole, different ones up to the first
    // differing byte (the script reads in 8 KiB blocks).
    long long required = 0;
    for (std::size_t i = 0; i + 1 < pairPaths.size(); i += 2) {
        std::ifstream a(pairPaths[i], std::ios::binary), b(pairPaths[i + 1], std::ios::binary);
        std::string da((std::istreambuf_iterator<char>(a)), {}), db((std::istreambuf_iterator<char>(b)), {});
        const auto mismatch = std::mismatch(da.begin(), da.end(), db.begin());
        required += 2 * (mismatch.first == da.end() ? static_cast<long long>(da.size())
                                                    : static_cast<long long>(mismatch.first - da.begin()) + 1);
    }
    std::printf("bytes read by the interpreter for the pairs: %lld (required at least %lld)\n",
                interpreterReads(pairPaths, tempDir, python), required);

    // The cost of a comparison of a few small pairs against the interpreter's bare start-up.
    writeFile(dir + "s1", "small");
    writeFile(dir + "s2", "small");
    std::vector<double> small, bare;
    for (int round = 0; round < 5; ++round) {
        small.push_back(runScript({dir + "s1", dir + "s2", dir + "s1", dir + "s2"}, tempDir, python).seconds);
        const auto start = Clock::now();
        ChildProcess child;
        child.start(python, {python, "-c", "pass"});
        child.waitForExit(std::chrono::hours(1), {});
        bare.push_back(secondsSince(start));
    }
    std::printf("two small pairs: median %.3f s; bare interpreter start: median %.3f s\n", median(small), median(bare));

    std::filesystem::remove_all(dir);
    return 0;
}
