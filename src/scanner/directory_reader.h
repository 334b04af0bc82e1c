// One directory enumeration: entries in the order the filesystem returns them, with symbolic
// links, special files and directories of other mounts left out.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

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

// What an enumeration hands out, entry by entry.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    virtual void subdirectory(std::string_view name) = 0;
    // A regular file and its size as the directory entry gives it (-1 when it could not be read).
    virtual void file(std::string_view name, std::int64_t size) = 0;
};

class DirectoryReader {
public:
    DirectoryReader() = default;
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // Opens a directory text. A link in its last component is followed only when followLink is
    // set (the root of a drive). False when it cannot be opened or the text is longer than a
    // path may be.
    bool open(const std::string& dirText, bool followLink);
    // The mount of the opened directory.
    bool identity(MountIdentity& out) const;
    // Hands out every entry but "." and "..": subdirectories on the given mount, and, when
    // wantFiles is set, regular files with their sizes. Links, FIFOs, sockets and device nodes
    // are skipped. Returns false when the stop was requested before the end.
    bool read(const MountIdentity& mount, bool wantFiles, const std::stop_token& stop, EntrySink& sink);

private:
    void reset();

    DIR* dir_ = nullptr;
};

}  // namespace lanjing
