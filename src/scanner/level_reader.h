// Reading of one breadth-first level: its directories in consecutive batches, read on one
// thread or on two, and handed to the caller batch after batch in the level's own order.
#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "scanner/directory_reader.h"
#include "scanner/file_list.h"

namespace lanjing {

// Levels with fewer directories are read on the calling thread alone: a second thread would
// cost more than it saves.
inline constexpr std::size_t kTwoThreadLevel = 16;

// What the directories of one batch hold, directory after directory.
struct DirectoryBatch {
    PackedPaths subdirectories;  // directory texts ending in "/"
    FileList files;
    // For each directory that has subdirectories, in order: the index of its last subdirectory.
    std::vector<std::size_t> lastSubdirectories;
    bool stopped = false;  // a stop request cut the batch short

    void clear();
};

// Appends the entries of the directory the reader has open (dirText, ending in "/") to batch.
// False, with the batch marked stopped, when the stop was requested.
bool readOpenedInto(DirectoryReader& reader, const std::string& dirText, const MountIdentity& mount,
                    bool wantFiles, const std::stop_token& stop, DirectoryBatch& batch);

// Reads every directory of level on mount, each whole by one thread, and calls consume on the
// calling thread for each batch in level order; consume returning false ends the reading.
// A directory that cannot be opened yields nothing. False when a stop request cut a batch short
// or consume refused a batch. Memory stays bounded: only a few batches wait to be consumed.
bool readLevel(const PackedPaths& level, const MountIdentity& mount, bool wantFiles, const std::stop_token& stop,
               const std::function<bool(const DirectoryBatch&)>& consume);

}  // namespace lanjing
