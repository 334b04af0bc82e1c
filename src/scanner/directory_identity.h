// The identity of a file or directory, (device, inode), and a set of them: what stays the same
// whatever path text leads to it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>

namespace lanjing {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& id) const {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 0x9E3779B97F4A7C15ull ^
                                          static_cast<std::uint64_t>(id.device));
    }
};

using FileIdentitySet = std::unordered_set<FileIdentity, FileIdentityHash>;
// Directories by identity.
using DirectorySet = FileIdentitySet;

}  // namespace lanjing
