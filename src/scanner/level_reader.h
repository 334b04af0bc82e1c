// Reading of many directories (one breadth-first level, or every directory of a walk): in
// consecutive batches, read on one thread or on two, and handed to the caller batch after batch
// in the list's own order.
#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "scanner/inode_id.h"
#include "scanner/directory_reader.h"
#include "scanner/file_list.h"
#include "scanner/file_names.h"

namespace lanjing {

// Lists with fewer directories are read on the calling thread alone: a second thread would
// cost more than it saves.
inline constexpr std::size_t kTwoThreadLevel = 16;

// How a list of directories is read.
struct ListRequest {
    ReadRequest read;
    std::int64_t minimumSize = 0;                // files below are counted, not kept
    const std::vector<bool>* readOnly = nullptr;  // when given, only the directories it marks are opened
    // Keeps the names of each directory's regular files in the batch, up to this many bytes a
    // directory (0: none).
    std::size_t keepFileNames = 0;
    // When given: the names kept for each directory of the list, statted instead of enumerated.
    const DirectoryFileNames* names = nullptr;
    const std::vector<DirectoryFileNames::Range>* nameRanges = nullptr;
};

// What the directories of one batch hold, directory after directory.
struct DirectoryBatch {
    std::size_t directories = 0;  // directories of the list the batch covers
    std::vector<bool> hasFiles;   // for each of them: holds regular files (false when not read)
    // With keepFileNames: the regular files' names, and for each directory the end of its names
    // and whether they are all there.
    PackedPaths fileNames;
    std::vector<std::size_t> fileNameEnds;
    std::vector<bool> fileNamesWhole;
    PackedPaths subdirectories;   // directory texts ending in "/"
    std::vector<std::size_t> subdirectoryParents;  // for each: the index of its directory in the list
    // For each directory that has subdirectories, in order: the index of its last subdirectory.
    std::vector<std::size_t> lastSubdirectories;
    FileList files;                            // files of at least the request's minimum size
    std::vector<InodeId> fileIdentities;  // of each of those files
    std::size_t smallFiles = 0;                // regular files below the minimum size
    bool stopped = false;                      // a stop request cut the batch short

    void clear();
};

// Appends the entries of the directory the reader has open (dirText, ending in "/", at index in
// its list) to batch. False, with the batch marked stopped, when the stop was requested.
bool readOpenedInto(DirectoryReader& reader, const std::string& dirText, std::size_t index,
                    const ListRequest& request, const std::stop_token& stop, DirectoryBatch& batch);

// Writes the directory text of entry i of a list.
using DirectoryTextOf = std::function<void(std::size_t i, std::string& text)>;

// Reads the directories [begin, end) of dirs as the request says, each whole by one thread, and
// calls consume on the calling thread for each batch in list order; consume returning false ends
// the reading. A directory that cannot be opened yields nothing. False when a stop request cut
// a batch short or consume refused a batch. Memory stays bounded: only a few batches wait to be
// consumed.
bool readDirectories(const DirectoryTextOf& dirs, std::size_t begin, std::size_t end, const ListRequest& request,
                     const std::stop_token& stop, const std::function<bool(const DirectoryBatch&)>& consume);

// Every directory of level.
inline bool readLevel(const PackedPaths& level, const ListRequest& request, const std::stop_token& stop,
                      const std::function<bool(const DirectoryBatch&)>& consume) {
    return readDirectories([&level](std::size_t i, std::string& text) { text.assign(level[i]); }, 0, level.size(),
                           request, stop, consume);
}

}  // namespace lanjing
