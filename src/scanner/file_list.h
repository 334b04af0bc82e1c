// The walk's result: every file path of the selected drives, packed into one buffer so that the
// listing costs little more than the path bytes themselves, with the size the walk saw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lanjing {

class FileList {
public:
    void clear() {
        bytes_.clear();
        ends_.clear();
        walkSizes_.clear();
    }
    void add(std::string_view path, std::int64_t walkSize) {
        bytes_.append(path);
        ends_.push_back(bytes_.size());
        walkSizes_.push_back(walkSize);
    }
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view path(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(bytes_).substr(begin, ends_[i] - begin);
    }
    // The size the walk read from the directory entry (without following links); -1 when unknown.
    std::int64_t walkSize(std::size_t i) const { return walkSizes_[i]; }
    std::size_t pathBytes() const { return bytes_.size(); }
    std::size_t memoryBytes() const {
        return bytes_.capacity() + ends_.capacity() * sizeof(std::size_t) +
               walkSizes_.capacity() * sizeof(std::int64_t);
    }

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
    std::vector<std::int64_t> walkSizes_;
};

}  // namespace lanjing
