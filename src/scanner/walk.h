// Directory walk and file listing. Each root (a drive or a chosen folder) is walked breadth
// first, level by level, for its directories; then the files of each directory are taken in
// that order, the root's own files last. Symbolic links below a root are neither walked nor
// listed, the walk stays on the root's own mount, only regular files are files, excluded and
// trash folders are never entered, and every directory and file is met once across all roots.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "job/job_context.h"
#include "scanner/file_list.h"

namespace lanjing {

// Lists the files of the roots of at least ctx.sizeThreshold bytes, root after root, each file
// (device and inode) once; the smaller ones are only counted (files.seenCount()). Returns the
// number of files listed. Phase 0 reads the directories of a root, phase 1 the sizes of the
// files in each of them, counting directories.
std::size_t collectFiles(const std::vector<std::string>& drives, FileList& files, JobContext& ctx);

// Every directory below root (root excluded) that a walk enters, as directory texts ending in "/".
std::size_t listDirectories(const std::string& root, std::vector<std::string>& dirs, JobContext& ctx);

// Immediate subdirectories of dir on dir's own mount, as directory texts ending in "/".
std::size_t listSubdirectories(const std::string& dir, std::vector<std::string>& subdirs);

// Regular files directly in dir, as file texts with the sizes their entries give.
std::size_t listFiles(const std::string& dir, FileList& found);

}  // namespace lanjing
