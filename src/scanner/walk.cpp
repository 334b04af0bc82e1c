// Directory walk and file listing. One breadth-first pass enumerates each directory once, the
// drive root first and then each level in order; the directories it finds form the next level,
// and, for the listing, the files it finds go into the result in walk order, except the root's
// own files, which are kept aside and come last.
#include "scanner/walk.h"

#include <string_view>

#include "job/control_names.h"
#include "platform/paths.h"
#include "scanner/directory_reader.h"
#include "scanner/level_reader.h"

namespace lanjing {

namespace {

// What one breadth-first pass hands out.
class PassSink {
public:
    virtual ~PassSink() = default;
    // A complete level of directory texts, in order.
    virtual void level(const PackedPaths& dirs) = 0;
    // A regular file of the directory in hand; inRoot tells whether that is the drive root.
    virtual void file(std::string_view path, std::int64_t size, bool inRoot) = 0;
};

// Hands out one batch: its subdirectories join the next level, its files go to the sink, and
// currentPath becomes the last subdirectory of each directory that has any, in turn.
void deliver(const DirectoryBatch& batch, bool inRoot, PackedPaths& next, bool wantFiles, PassSink& sink,
             ProgressState& progress) {
    for (std::size_t i = 0; i < batch.subdirectories.size(); ++i) next.add(batch.subdirectories[i]);
    if (wantFiles) {
        const FileList& files = batch.files;
        for (std::size_t i = 0; i < files.size(); ++i) sink.file(files.path(i), files.walkSize(i), inRoot);
    }
    for (const std::size_t last : batch.lastSubdirectories)
        progress.setCurrentPath(std::string(batch.subdirectories[last]));
}

// Walks root breadth first, level by level, never leaving the root's mount; a wide level is
// read on two threads and handed out in order. When a directory has subdirectories,
// currentPath becomes the last of them. False when the stop was requested; a directory that
// cannot be opened yields nothing.
bool walkBreadthFirst(const std::string& root, bool wantFiles, JobContext& ctx, PassSink& sink) {
    const std::string rootText = ensureTrailingSeparator(root);
    MountIdentity mount;
    PackedPaths next;
    {
        DirectoryReader reader;
        if (!reader.open(rootText, true) || !reader.identity(mount)) return !ctx.stopRequested();
        DirectoryBatch rootBatch;
        if (!readOpenedInto(reader, rootText, mount, wantFiles, ctx.stop, rootBatch)) return false;
        deliver(rootBatch, true, next, wantFiles, sink, ctx.progress);
    }

    PackedPaths frontier;
    const auto consume = [&](const DirectoryBatch& batch) {
        if (ctx.stopRequested()) return false;
        deliver(batch, false, next, wantFiles, sink, ctx.progress);
        return true;
    };
    while (!next.empty()) {
        sink.level(next);
        frontier = std::move(next);
        next.clear();
        if (!readLevel(frontier, mount, wantFiles, ctx.stop, consume)) return false;
    }
    return !ctx.stopRequested();
}

}  // namespace

std::size_t collectFiles(const std::vector<std::string>& drives, FileList& files, JobContext& ctx) {
    class Collector : public PassSink {
    public:
        explicit Collector(FileList& files) : files_(files) {}
        void level(const PackedPaths& dirs) override { directories += dirs.size(); }
        void file(std::string_view path, std::int64_t size, bool inRoot) override {
            (inRoot ? rootFiles : files_).add(path, size);
        }
        std::size_t directories = 0;
        FileList rootFiles;

    private:
        FileList& files_;
    };

    files.clear();
    for (const std::string& drive : drives) {
        if (ctx.stopRequested()) break;
        ctx.progress.phase = kListingDirectories;
        ctx.window.setAlignment(controls::kLabel1, 0);
        Collector collector(files);
        if (!walkBreadthFirst(drive, true, ctx, collector)) break;

        // The files of every directory below the root are in place, level by level; the drive
        // itself comes last in the directory order, and so do its own files.
        ctx.progress.phase = kListingFiles;
        ctx.window.setAlignment(controls::kLabel1, 1);
        const auto total = static_cast<std::int64_t>(collector.directories) + 1;
        ctx.progress.progressTotal = total;
        for (std::int64_t index = 1; index <= total; ++index) {
            if (ctx.stopRequested()) return files.size();
            ctx.progress.progressIndex = index;
        }
        files.append(collector.rootFiles);
    }
    return files.size();
}

std::size_t listDirectories(const std::string& root, std::vector<std::string>& dirs, JobContext& ctx) {
    class Gatherer : public PassSink {
    public:
        explicit Gatherer(std::vector<std::string>& dirs) : dirs_(dirs) {}
        void level(const PackedPaths& level) override {
            for (std::size_t i = 0; i < level.size(); ++i) dirs_.emplace_back(level[i]);
        }
        void file(std::string_view, std::int64_t, bool) override {}

    private:
        std::vector<std::string>& dirs_;
    };

    dirs.clear();
    Gatherer gatherer(dirs);
    walkBreadthFirst(root, false, ctx, gatherer);
    return dirs.size();
}

namespace {

// Reads one directory on its own mount, without a stop request.
template <class Sink>
void readSingle(const std::string& dir, bool wantFiles, Sink& sink) {
    DirectoryReader reader;
    MountIdentity mount;
    if (reader.open(ensureTrailingSeparator(dir), true) && reader.identity(mount))
        reader.read(mount, wantFiles, std::stop_token(), sink);
}

}  // namespace

std::size_t listSubdirectories(const std::string& dir, std::vector<std::string>& subdirs) {
    class Sink : public EntrySink {
    public:
        Sink(std::string base, std::vector<std::string>& out) : base_(std::move(base)), out_(out) {}
        void subdirectory(std::string_view name) override {
            out_.push_back(base_);
            out_.back().append(name).push_back('/');
        }
        void file(std::string_view, std::int64_t) override {}

    private:
        std::string base_;
        std::vector<std::string>& out_;
    };

    subdirs.clear();
    Sink sink(ensureTrailingSeparator(dir), subdirs);
    readSingle(dir, false, sink);
    return subdirs.size();
}

std::size_t listFiles(const std::string& dir, FileList& found) {
    class Sink : public EntrySink {
    public:
        Sink(std::string base, FileList& out) : base_(std::move(base)), baseSize_(base_.size()), out_(out) {}
        void subdirectory(std::string_view) override {}
        void file(std::string_view name, std::int64_t size) override {
            base_.resize(baseSize_);
            base_.append(name);
            out_.add(base_, size);
        }

    private:
        std::string base_;
        std::size_t baseSize_;
        FileList& out_;
    };

    found.clear();
    Sink sink(ensureTrailingSeparator(dir), found);
    readSingle(dir, true, sink);
    return found.size();
}

}  // namespace lanjing
