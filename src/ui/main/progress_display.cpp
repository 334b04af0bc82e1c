// The progress display: turns the job's phase, item counts and current path into the captions
// of 标签1 and, while sizes are filtered, 标签2.
#include "ui/main/progress_display.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "app/folder_items.h"
#include "job/control_names.h"
#include "platform/number_text.h"

namespace lanjing {

std::string percentText(std::int64_t index, std::int64_t total) {
    if (total == 0) return "0 %";
    const double ratio = static_cast<double>(index) / static_cast<double>(total);
    // Two decimals, halves away from zero; the tiny addend keeps 0.995 (stored as 0.99499...)
    // from rounding down.
    double rounded = 0;
    if (ratio != 0) {
        double whole = 0;
        const double fraction = std::modf(std::fabs(ratio) * 100 + 1e-12, &whole);
        if (fraction >= 0.5) whole += 1;
        rounded = std::copysign(whole / 100, ratio);
    }
    return numberText(rounded * 100) + " %";
}

namespace {

// The longest of roots that is the path itself or one of its parent folders; nullptr for none.
const std::string* longestHolder(const std::string& path, const std::vector<std::string>& roots) {
    const std::string* best = nullptr;
    for (const std::string& root : roots) {
        if (root.empty() || !path.starts_with(root)) continue;
        const bool whole = path.size() == root.size() || root.back() == '/' || path[root.size()] == '/';
        if (whole && (!best || root.size() > best->size())) best = &root;
    }
    return best;
}

// The chosen folder a path the walk reports lies in, with the length of the folder text the
// path starts with: the walk resolves a chosen folder that is a symbolic link and reports paths
// under its target. The folder is nullptr for none.
std::pair<const std::string*, std::size_t> folderHolding(const std::string& path, const std::vector<std::string>& folders) {
    if (const std::string* folder = longestHolder(path, folders)) return {folder, folder->size()};
    std::vector<std::string> resolved;
    resolved.reserve(folders.size());
    for (const std::string& folder : folders) {
        const std::unique_ptr<char, decltype(&std::free)> target(::realpath(folder.c_str(), nullptr), &std::free);
        resolved.emplace_back(target && folder != target.get() ? target.get() : std::string());
    }
    const std::string* found = longestHolder(path, resolved);
    if (!found) return {nullptr, 0};
    return {&folders[static_cast<std::size_t>(found - resolved.data())], found->size()};
}

}  // namespace

std::string drivePart(const std::string& path, const std::vector<std::string>& driveTexts) {
    const std::string* mount = longestHolder(path, driveTexts);
    return mount ? *mount : std::string("/");
}

std::string searchRootPart(const std::string& path, const std::vector<std::string>& driveTexts,
                           const std::vector<std::string>& folders) {
    const std::string drive = drivePart(path, driveTexts);
    const auto [folder, matched] = folderHolding(path, folders);
    return folder && matched > drive.size() ? folderItemText(*folder) : drive;
}

void onProgressTimer(WindowRuntime& window, const ProgressState& progress, const std::vector<std::string>& driveTexts,
                     const std::vector<std::string>& folders) {
    const int phase = progress.phase.load();
    auto percent = [&] { return percentText(progress.progressIndex.load(), progress.progressTotal.load()); };
    switch (phase) {
    case kListingDirectories:
        window.setCaption(controls::kLabel1, progress.currentPath());
        break;
    case kListingFiles:
        window.setCaption(controls::kLabel1, searchRootPart(progress.currentPath(), driveTexts, folders) + " 磁盘搜索中 " + percent());
        break;
    case kFilteringBySize:
        window.setCaption(controls::kLabel1, "通过文件大小过滤中 " + percent());
        window.setCaption(controls::kLabel2, progress.currentPath());
        break;
    case kWritingStaging:
        window.setCaption(controls::kLabel1, "结果写入数据库中…… ");
        break;
    case kSortingStaging:
        window.setCaption(controls::kLabel1, "数据库排序中…… ");
        break;
    case kLoadingSorted:
        window.setCaption(controls::kLabel1, "从数据库提取磁盘文件信息 " + percent());
        break;
    case kFilteringEqualSize:
        window.setCaption(controls::kLabel1, "不同大小的文件筛选中 " + percent());
        break;
    case kComparingContent:
        window.setCaption(controls::kLabel1, "相同大小的文件筛选中…… ");
        break;
    case kFillingResults:
        window.setCaption(controls::kLabel1, "数据插入列表框中 " + percent());
        break;
    default:
        break;  // no phase of a job: the captions stay as they are
    }
}

}  // namespace lanjing
