// Directory walk and file listing in two passes per root. The first enumerates each directory
// for its subdirectories, the root first and then each level in order, and notes which
// directories hold files at all and, within a fixed budget, their names; the second takes the
// sizes of the files of those directories (by name where the names were kept, else by a second
// enumeration), in the order of the directory list, the root last, keeping only the files of at
// least the size threshold. Memory grows with the directories and the kept files, not with the
// small files.
#include "scanner/walk.h"

#include <string_view>

#include "job/control_names.h"
#include "platform/paths.h"
#include "scanner/directory_reader.h"
#include "scanner/directory_tree.h"
#include "scanner/level_reader.h"
#include "scanner/walk_roots.h"

namespace lanjing {

namespace {

// The directories of one root, in walk order, whether each holds regular files, and the names
// of those files as far as the budget allows.
struct DirectoryList {
    explicit DirectoryList(std::string rootText) : tree(std::move(rootText)) {}

    DirectoryTree tree;
    std::vector<bool> withFiles;
    DirectoryFileNames names;
    std::vector<DirectoryFileNames::Range> nameRanges;
    bool rootWithFiles = false;
    DirectoryFileNames::Range rootNames;

    // Notes, for each directory of the batch, whether it holds files and where its names are.
    void note(const DirectoryBatch& batch, std::vector<bool>& hasFiles, std::vector<DirectoryFileNames::Range>& ranges) {
        std::size_t first = 0;
        for (std::size_t k = 0; k < batch.hasFiles.size(); ++k) {
            hasFiles.push_back(batch.hasFiles[k]);
            const std::size_t last = batch.fileNameEnds[k];
            ranges.push_back(batch.fileNamesWhole[k] ? names.keep(batch.fileNames, first, last)
                                                     : DirectoryFileNames::Range{});
            first = last;
        }
    }
};

// The directories of the level being found: names and the indexes of their parents.
struct NextLevel {
    PackedPaths names;
    std::vector<std::uint32_t> parents;

    bool empty() const { return parents.empty(); }
    void clear() {
        names.clear();
        parents.clear();
    }
};

// Hands out the subdirectories of one batch: they join the next level, and currentPath becomes
// the last subdirectory of each directory that has any, in turn.
void deliver(const DirectoryBatch& batch, NextLevel& next, ProgressState& progress) {
    for (std::size_t i = 0; i < batch.subdirectories.size(); ++i) {
        next.names.add(lastName(batch.subdirectories[i]));
        next.parents.push_back(static_cast<std::uint32_t>(batch.subdirectoryParents[i]));
    }
    for (const std::size_t last : batch.lastSubdirectories)
        progress.setCurrentPath(std::string(batch.subdirectories[last]));
}

// Walks root breadth first for its directories, level by level, never leaving the root's mount
// nor entering a skipped directory; a wide level is read on two threads and handed out in order.
// False when the stop was requested; a directory that cannot be opened yields nothing.
bool listLevels(const WalkRoot& root, const DirectorySet& skipped, JobContext& ctx, DirectoryList& out) {
    const ListRequest request{
        .read = {.mount = root.mount, .skipped = &skipped, .subdirectories = true, .files = false},
        .keepFileNames = kFileNamesPerDirectory};
    NextLevel next;
    {
        DirectoryReader reader;
        MountIdentity mount;
        InodeId identity;
        // The resolved root, opened without following a link, must still be the folder planned.
        if (!reader.open(root.text, false) || !reader.identity(mount, identity) || identity != root.identity)
            return !ctx.stopRequested();
        DirectoryBatch rootBatch;
        if (!readOpenedInto(reader, root.text, DirectoryTree::kRoot, request, ctx.stop, rootBatch)) return false;
        std::vector<bool> rootHasFiles;
        std::vector<DirectoryFileNames::Range> rootRanges;
        out.note(rootBatch, rootHasFiles, rootRanges);
        out.rootWithFiles = rootHasFiles.front();
        out.rootNames = rootRanges.front();
        deliver(rootBatch, next, ctx.progress);
    }

    const auto consume = [&](const DirectoryBatch& batch) {
        if (ctx.stopRequested()) return false;
        out.note(batch, out.withFiles, out.nameRanges);
        deliver(batch, next, ctx.progress);
        return true;
    };
    // Each level is read where it lies in the tree; only the level being found is held apart.
    const DirectoryTextOf textOf = [&out](std::size_t i, std::string& text) { out.tree.text(i, text); };
    while (!next.empty()) {
        const std::size_t begin = out.tree.size();
        for (std::size_t i = 0; i < next.parents.size(); ++i) out.tree.add(next.parents[i], next.names[i]);
        next.clear();
        if (!readDirectories(textOf, begin, out.tree.size(), request, ctx.stop, consume)) return false;
    }
    return !ctx.stopRequested();
}

}  // namespace

std::size_t collectFiles(const std::vector<std::string>& drives, FileList& files, JobContext& ctx) {
    files.clear();
    const WalkPlan plan = planWalk(drives, ctx.excludedFolders);
    InodeSet kept;  // every file once, across all roots
    for (const std::optional<WalkRoot>& root : plan.roots) {
        if (ctx.stopRequested()) break;
        ctx.progress.phase = kListingDirectories;
        ctx.window.setAlignment(controls::kLabel1, 0);
        DirectoryList dirs(root ? root->text : std::string());
        if (root && !listLevels(*root, plan.skipped, ctx, dirs)) break;

        // The root itself comes last in the directory order, and so do its own files.
        ctx.progress.progressTotal = static_cast<std::int64_t>(dirs.tree.size()) + 1;
        ctx.progress.progressIndex = 0;
        ctx.progress.phase = kListingFiles;
        ctx.window.setAlignment(controls::kLabel1, 1);
        if (!root) {
            ctx.progress.progressIndex = 1;
            continue;
        }
        // The tree's text after its last directory is the root's.
        dirs.withFiles.push_back(dirs.rootWithFiles);
        dirs.nameRanges.push_back(dirs.rootNames);
        const ListRequest request{
            .read = {.mount = root->mount, .skipped = nullptr, .subdirectories = false, .files = true},
            .minimumSize = ctx.sizeThreshold,
            .readOnly = &dirs.withFiles,
            .names = &dirs.names,
            .nameRanges = &dirs.nameRanges};
        const DirectoryTextOf textOf = [&dirs](std::size_t i, std::string& text) { dirs.tree.text(i, text); };
        const bool completed =
            readDirectories(textOf, 0, dirs.tree.size() + 1, request, ctx.stop, [&](const DirectoryBatch& batch) {
                if (ctx.stopRequested()) return false;
                for (std::size_t i = 0; i < batch.files.size(); ++i) {
                    // A file whose size could not be read has no identity: the size filter decides.
                    const InodeId& identity = batch.fileIdentities[i];
                    if (batch.files.walkSize(i) >= 0 && !kept.insert(identity).second) continue;
                    files.add(batch.files.path(i), batch.files.walkSize(i));
                }
                files.countSeen(batch.files.size() + batch.smallFiles);
                ctx.progress.progressIndex += static_cast<std::int64_t>(batch.directories);
                return true;
            });
        if (!completed) break;
    }
    return files.size();
}

std::size_t listDirectories(const std::string& root, std::vector<std::string>& dirs, JobContext& ctx) {
    dirs.clear();
    const WalkPlan plan = planWalk({root}, ctx.excludedFolders);
    if (!plan.roots.front()) return 0;
    DirectoryList list(plan.roots.front()->text);
    listLevels(*plan.roots.front(), plan.skipped, ctx, list);
    std::string text;
    for (std::size_t i = 0; i < list.tree.size(); ++i) {
        list.tree.text(i, text);
        dirs.push_back(text);
    }
    return dirs.size();
}

namespace {

// Reads one directory on its own mount, without a stop request.
void readSingle(const std::string& dir, bool wantFiles, EntrySink& sink) {
    DirectoryReader reader;
    ReadRequest request;
    request.subdirectories = !wantFiles;
    request.files = wantFiles;
    if (reader.open(ensureTrailingSeparator(dir), true) && reader.identity(request.mount))
        reader.read(request, std::stop_token(), sink);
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
        void file(std::string_view, std::int64_t, const InodeId&) override {}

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
        void file(std::string_view name, std::int64_t size, const InodeId&) override {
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
