// Packed path lists for the walk: paths stored back to back in blocks, so that a listing of a
// whole drive costs little more than its path bytes, and FileList, which adds the size the walk saw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace lanjing {

// Paths stored back to back in blocks of bounded size: no allocation per path, and no single
// buffer that doubles (and is copied) as the list grows.
class PackedPaths {
public:
    PackedPaths() = default;
    PackedPaths(PackedPaths&&) noexcept = default;
    PackedPaths& operator=(PackedPaths&&) noexcept = default;

    void clear();
    void add(std::string_view path);
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t i) const;
    std::string_view back() const { return (*this)[size() - 1]; }
    // Bytes of all paths together.
    std::size_t pathBytes() const { return pathBytes_; }
    // Bytes held by the list, reserved capacity included.
    std::size_t memoryBytes() const;

private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
        std::size_t firstIndex = 0;  // index of the first path stored in this block
    };
    std::size_t blockOf(std::size_t i) const;

    std::vector<Block> blocks_;
    std::vector<std::uint32_t> ends_;  // end of each path within its block
    std::size_t pathBytes_ = 0;
};

// The walk's result: the file paths it keeps, packed, with the size the walk saw.
class FileList {
public:
    void clear() {
        paths_.clear();
        walkSizes_.clear();
        seen_ = 0;
    }
    void add(std::string_view path, std::int64_t walkSize) {
        paths_.add(path);
        walkSizes_.push_back(walkSize);
    }
    // Appends every file of other, in order.
    void append(const FileList& other) {
        for (std::size_t i = 0; i < other.size(); ++i) add(other.path(i), other.walkSize(i));
    }
    std::size_t size() const { return paths_.size(); }
    bool empty() const { return paths_.empty(); }
    std::string_view path(std::size_t i) const { return paths_[i]; }
    // The size the walk read from the directory entry (without following links); -1 when unknown.
    std::int64_t walkSize(std::size_t i) const { return walkSizes_[i]; }
    std::size_t pathBytes() const { return paths_.pathBytes(); }
    // Regular files the walk met, listed or not (those below the size threshold are only counted).
    void countSeen(std::size_t count) { seen_ += count; }
    std::size_t seenCount() const { return seen_; }
    std::size_t memoryBytes() const {
        return paths_.memoryBytes() + walkSizes_.capacity() * sizeof(std::int64_t);
    }

private:
    PackedPaths paths_;
    std::vector<std::int64_t> walkSizes_;
    std::size_t seen_ = 0;
};

}  // namespace lanjing
