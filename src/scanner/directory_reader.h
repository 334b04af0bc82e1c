// One directory enumeration: entries in the order the filesystem returns them, with symbolic
// links, special files, directories of other mounts and directories the walk must never enter
// left out.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "scanner/inode_id.h"

namespace lanjing {

// The mount a directory lies on: its device and, where the kernel reports it, its mount id.
struct MountIdentity {
    dev_t device = 0;
    std::uint64_t mountId = 0;
    bool hasMountId = false;

    bool sameMount(const MountIdentity& other) const {
        return device == other.device && (!hasMountId || !other.hasMountId || mountId == other.mountId);
    }
};

// What one enumeration looks at and hands out.
struct ReadRequest {
    MountIdentity mount;                       // subdirectories elsewhere are left out
    const DirectorySet* skipped = nullptr;     // directories never handed out (excluded, trash)
    bool subdirectories = true;
    bool files = true;
};

// What an enumeration hands out, entry by entry.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    virtual void subdirectory(std::string_view name) = 0;
    // A regular file, its size as the directory entry gives it and its identity; size -1 (and
    // no identity) when it could not be read.
    virtual void file(std::string_view name, std::int64_t size, const InodeId& identity) = 0;
    // A regular file's name, when files were not asked for.
    virtual void fileEntry(std::string_view) {}
};

class DirectoryReader {
public:
    DirectoryReader() = default;
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // Opens a directory text. A link in its last component is followed only when followLink is
    // set (the root of a walk). False when it cannot be opened or the text is longer than a
    // path may be.
    bool open(const std::string& dirText, bool followLink);
    // The mount and the identity of the opened directory.
    bool identity(MountIdentity& mount) const;
    bool identity(MountIdentity& mount, InodeId& directory) const;
    // Hands out every entry but "." and "..": when asked, subdirectories on the request's mount
    // that are not skipped, and regular files with their sizes. Links, FIFOs, sockets and
    // device nodes are never handed out. Sets hasFiles when the directory holds a regular file
    // (or an entry whose type only a look at the file tells). Returns false when the stop was
    // requested before the end.
    bool read(const ReadRequest& request, const std::stop_token& stop, EntrySink& sink, bool& hasFiles);
    bool read(const ReadRequest& request, const std::stop_token& stop, EntrySink& sink) {
        bool hasFiles = false;
        return read(request, stop, sink, hasFiles);
    }
    // Hands out the one entry of that name, as read would, without an enumeration; an entry
    // that is gone is left out.
    void readNamed(const ReadRequest& request, std::string_view name, EntrySink& sink);

private:
    void reset();

    int fd_ = -1;
    std::string target_;              // the text opened, without a trailing "/"; a name
    std::unique_ptr<char[]> buffer_;  // entries as getdents64 gives them
};

}  // namespace lanjing
