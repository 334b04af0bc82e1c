// Size of the verdict cache file at 1,000,000 candidates: fills a cache with made-up files, stores
// the same files again as repeat searches would (ten searches in all), and reports the file size
// and the times.
// "mixed": half the files written once (modification time = change time), half copies that kept
// an older modification time; 40 % in runs of three or more (fingerprinted), 10 % hashed whole,
// mostly copies of each other; seven in ten open a judged pair. "heavy": every file a copy that
// kept its modification time, fingerprinted, a fifth hashed whole with keys no other file has,
// every one the first of a judged pair. "triples": every file one of three copies that kept
// their modification time, so every file is fingerprinted and hashed whole, and two in three
// open a judged pair.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "finder/verdict_cache.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::int64_t fileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
    const std::string mix = argc > 3 ? argv[3] : "mixed";
    if (argc < 2 || (mix != "mixed" && mix != "heavy" && mix != "triples")) {
        std::fprintf(stderr, "usage: bench_verdict_cache CACHE-FILE [CANDIDATES] [mixed|heavy|triples]\n");
        return 2;
    }
    const bool heavy = mix == "heavy";
    const bool triples = mix == "triples";
    const std::uint64_t day = 86400ULL * 1000000000;
    const std::string path = argv[1];
    ::unlink(path.c_str());
    std::mt19937_64 random(13);
    std::vector<lanjing::RememberedFile> files(count);
    const std::int64_t year2024 = 1704067200LL * 1000000000;
    for (std::size_t i = 0; i < count; ++i) {
        lanjing::RememberedFile& file = files[i];
        file.identity.known = true;
        file.identity.volume = i % 4 == 0 ? "uuid:0b3c1e6a-2d7f-4a51-9c3e-5f0d8e2a7b14" : "fsid:dad832fc83a43965";
        file.identity.inode = random() % 100000000 + 12;
        file.identity.size = 10485760 + static_cast<std::int64_t>(random() % 4000000000ULL);
        file.identity.ctimeNs = year2024 + static_cast<std::int64_t>(random() % (365 * day));
        const bool copy = heavy || triples || random() % 2 == 0;
        file.identity.mtimeNs = file.identity.ctimeNs - (copy ? static_cast<std::int64_t>(random() % (365 * day)) : 0);
        const std::uint64_t share = random() % 100;
        file.keys.fingerprintKnown = heavy || triples || share < 40;
        file.keys.fingerprint = {random(), random()};
        if (triples || (heavy ? i % 5 == 0 : share < 10)) {
            file.keys.wholeKnown = true;
            file.keys.whole = {random(), random()};
            // Files hashed whole share their fingerprint with two others or more: in "mixed" and
            // "triples" they are copies in threes (keys equal), in "heavy" every one differs.
            if (!heavy && i % 3 != 0 && files[i - 1].keys.wholeKnown) file.keys = files[i - 1].keys;
        }
        file.version = static_cast<std::int64_t>(i) + 1;
        file.paired = heavy || (triples ? i % 3 != 2 : random() % 10 < 7);
        file.partnerVersion = static_cast<std::int64_t>(random() % count) + 1;
        file.verdict = static_cast<int>(random() % 2);
    }
    auto start = std::chrono::steady_clock::now();
    {
        lanjing::VerdictCache cache(path);
        if (!cache.usable() || !cache.remember(files)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    const double firstWrite = seconds(start);
    const std::int64_t firstSize = fileSize(path);

    start = std::chrono::steady_clock::now();
    std::size_t recalled = 0;
    {
        lanjing::VerdictCache cache(path);
        // As a repeat search does, every file goes back as it was recalled.
        for (auto& file : files) {
            if (auto found = cache.recall(file.identity)) {
                file = std::move(*found);
                ++recalled;
            }
        }
        const double recallTime = seconds(start);
        start = std::chrono::steady_clock::now();
        cache.remember(files);
        std::printf("{\"mix\": \"%s\", \"candidates\": %zu, \"first_write_s\": %.2f, \"size_after_first_bytes\": %lld, "
                    "\"recall_s\": %.2f, \"recalled\": %zu, \"second_write_s\": %.2f, ",
                    mix.c_str(), count, firstWrite, static_cast<long long>(firstSize), recallTime, recalled, seconds(start));
    }
    const std::int64_t secondSize = fileSize(path);
    // Eight more repeat searches: the size a cache settles at when the same files are searched again and again.
    for (int search = 3; search <= 10; ++search) {
        lanjing::VerdictCache cache(path);
        cache.remember(files);
    }
    std::printf("\"size_after_second_bytes\": %lld, \"size_after_tenth_bytes\": %lld}\n",
                static_cast<long long>(secondSize), static_cast<long long>(fileSize(path)));
    return 0;
}
