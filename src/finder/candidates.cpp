// Candidate loading and the equal-size filter: records of the sorted database whose files still
// exist become entries; vanished files are purged; only entries with an equal-size neighbour stay.
#include "finder/candidates.h"

#include <algorithm>
#include <variant>

#include "job/field_names.h"
#include "platform/paths.h"

namespace lanjing {

namespace {

constexpr const char* kOpenFailedText = "打开数据库失败？未扫描过磁盘？被占用了？重启软件或电脑试试看。";
constexpr const char* kWrongDatabaseText = "打开的是否是扫描后的数据库？";

}  // namespace

void loadCandidates(const std::string& dbPath, FileEntries& entries, JobContext& ctx) {
    ctx.progress.phase = kLoadingSorted;
    const bool opened = ctx.db.open(dbPath);
    if (!opened && !ctx.stopRequested()) ctx.window.messageBox(kOpenFailedText, kBoxOk);

    if (ctx.db.fieldName(1) != kPathFieldName || ctx.db.fieldName(2) != kSizeFieldName) {
        if (!ctx.stopRequested()) ctx.window.messageBox(kWrongDatabaseText, kBoxOk);
        if (opened) ctx.db.close();
        return;
    }

    const std::int64_t count = ctx.db.recordCount();
    ctx.progress.progressTotal = count;
    if (count <= 1) {
        ctx.db.close();
        return;
    }

    entries.clear();
    for (std::int64_t i = 1; i <= count; ++i) {
        // A stop leaves the database as it was: deletions marked so far are not purged.
        if (ctx.stopRequested()) {
            ctx.db.close();
            return;
        }
        ctx.progress.progressIndex = i;
        const FieldValue path = ctx.db.read(kPathFieldName);
        if (const auto* text = std::get_if<std::string>(&path)) {
            if (pathExists(*text)) {
                // A size that is not stored as an integer cannot be compared: such a record is
                // neither loaded nor deleted.
                const FieldValue size = ctx.db.read(kSizeFieldName);
                if (const auto* bytes = std::get_if<std::int64_t>(&size))
                    entries.push_back(FileEntry{*text, *bytes, 0, std::string()});
            } else {
                ctx.db.markDeleted();
            }
        }
        ctx.db.skip();
    }
    ctx.db.purgeDeleted();
    ctx.db.close();
}

void markEqualSizeNeighbours(FileEntries& entries, JobContext& ctx) {
    ctx.progress.phase = kFilteringEqualSize;
    const std::size_t n = entries.size();
    ctx.progress.progressTotal = n > 0 ? static_cast<std::int64_t>(n) - 1 : 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        ctx.progress.progressIndex = static_cast<std::int64_t>(i) + 1;
        if (entries[i].size == entries[i + 1].size) {
            entries[i].mark = 1;
            entries[i + 1].mark = 1;
        }
    }
    keepMarked(entries, 1);
}

void keepMarked(FileEntries& entries, int markValue) {
    std::erase_if(entries, [markValue](const FileEntry& entry) { return entry.mark != markValue; });
}

}  // namespace lanjing
