// Size filter. The walk already took each file's size and lists only the files that reached the
// threshold then (and those whose size it could not read), so the filter goes over those alone;
// opening each gives the size that counts and the (device, inode) pair that keeps one file
// reached by two paths from being kept twice.
#include "scanner/size_filter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

#include "scanner/inode_id.h"

namespace lanjing {

namespace {

struct OpenedFile {
    bool regular = false;
    std::int64_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

// Opens without following a link and without blocking (a FIFO put in a file's place since the
// walk), and reads the size from the open file. regular is false when it cannot be opened.
OpenedFile openAndStat(const char* path) {
    OpenedFile result;
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return result;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        result.regular = true;
        result.size = static_cast<std::int64_t>(st.st_size);
        result.device = st.st_dev;
        result.inode = st.st_ino;
    }
    ::close(fd);
    return result;
}

}  // namespace

std::int64_t querySize(const std::string& path) {
    const OpenedFile file = openAndStat(path.c_str());
    return file.regular ? file.size : 0;
}

void filterBySize(const FileList& files, FileEntries& kept, JobContext& ctx) {
    const std::int64_t threshold = ctx.sizeThreshold;
    const auto total = static_cast<std::int64_t>(files.size());
    ctx.progress.phase = kFilteringBySize;
    ctx.progress.progressTotal = total;

    InodeSet seen;
    std::string path;
    for (std::int64_t index = 1; index <= total; ++index) {
        if (ctx.stopRequested()) return;
        ctx.progress.progressIndex = index;
        const auto i = static_cast<std::size_t>(index - 1);
        // A file that was smaller than the threshold when listed cannot pass.
        const std::int64_t listedSize = files.walkSize(i);
        if (listedSize >= 0 && listedSize < threshold) continue;

        path.assign(files.path(i));
        const OpenedFile file = openAndStat(path.c_str());
        if (!file.regular || file.size < threshold) continue;
        if (!seen.insert(InodeId{file.device, file.inode}).second) continue;
        kept.push_back(FileEntry{path, file.size, 0, std::string()});
        ctx.progress.setCurrentPath(path);
    }
}

}  // namespace lanjing
