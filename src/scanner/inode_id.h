// The identity of a file or directory on this machine, (device, inode), and a set of them: what
// stays the same whatever path text leads to it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>

namespace lanjing {

struct InodeId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const InodeId&) const = default;
};

struct InodeHash {
    std::size_t operator()(const InodeId& id) const {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 0x9E3779B97F4A7C15ull ^
                                          static_cast<std::uint64_t>(id.device));
    }
};

using InodeSet = std::unordered_set<InodeId, InodeHash>;
// Directories by identity.
using DirectorySet = InodeSet;

}  // namespace lanjing
