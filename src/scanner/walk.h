// Directory walk and file listing: every directory of a drive breadth first, level by level,
// then the files of each directory in that order, the drive root's own files last. Symbolic
// links are neither walked nor listed, the walk stays on the drive's own mount, and only
// regular files are files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "job/job_context.h"
#include "scanner/file_list.h"

namespace lanjing {

// Lists every file of the drives (mount points), drive after drive. Returns the file count.
// Each directory is enumerated once: its files are kept, packed, while the directories are
// listed, and handed out directory by directory afterwards.
std::size_t collectFiles(const std::vector<std::string>& drives, FileList& files, JobContext& ctx);

// Every directory below root (root excluded), as directory texts ending in "/".
std::size_t listDirectories(const std::string& root, std::vector<std::string>& dirs, JobContext& ctx);

// Immediate subdirectories of dir on dir's own mount, as directory texts ending in "/".
std::size_t listSubdirectories(const std::string& dir, std::vector<std::string>& subdirs);

// Regular files directly in dir, as file texts with the sizes their entries give.
std::size_t listFiles(const std::string& dir, FileList& found);

}  // namespace lanjing
