// The progress display: every 300 ms the main window's timer turns the job's progress into the
// captions of 标签1 and, while sizes are filtered, 标签2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job/progress_state.h"
#include "platform/window_runtime.h"

namespace lanjing {

// Writes the captions for the current phase. driveTexts are the mount points of the drive list,
// folders the paths of the added folders being searched.
void onProgressTimer(WindowRuntime& window, const ProgressState& progress, const std::vector<std::string>& driveTexts,
                     const std::vector<std::string>& folders = {});

// "N %": index of total as a whole percentage, halves rounded up; "0 %" for a total of 0.
std::string percentText(std::int64_t index, std::int64_t total);

// The drive a path lies on: the longest mount point of driveTexts that contains it, else "/".
std::string drivePart(const std::string& path, const std::vector<std::string>& driveTexts);

// What the file listing shows for a path: the folder item's text ("<path> 文件夹") of the longest
// searched folder holding it when that is longer than its drive, else drivePart.
std::string searchRootPart(const std::string& path, const std::vector<std::string>& driveTexts,
                           const std::vector<std::string>& folders);

}  // namespace lanjing
