// Packed path lists: blocks that start small and grow to a fixed size, so short lists stay small
// and long ones waste at most the unused tail of their last block.
#include "scanner/file_list.h"

#include <algorithm>
#include <cstring>

namespace lanjing {

namespace {

constexpr std::size_t kFirstBlockBytes = 4 * 1024;
constexpr std::size_t kLargestBlockBytes = 256 * 1024;

}  // namespace

void PackedPaths::clear() {
    blocks_.clear();
    ends_.clear();
    pathBytes_ = 0;
}

void PackedPaths::add(std::string_view path) {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < path.size()) {
        const std::size_t grown =
            blocks_.empty() ? kFirstBlockBytes : std::min(blocks_.back().capacity * 2, kLargestBlockBytes);
        Block block;
        block.capacity = std::max(grown, path.size());
        block.data = std::make_unique_for_overwrite<char[]>(block.capacity);
        block.firstIndex = ends_.size();
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    if (!path.empty()) std::memcpy(block.data.get() + block.used, path.data(), path.size());
    block.used += path.size();
    ends_.push_back(static_cast<std::uint32_t>(block.used));
    pathBytes_ += path.size();
}

std::size_t PackedPaths::blockOf(std::size_t i) const {
    // The last block whose first index is not above i.
    const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), i,
                                        [](std::size_t index, const Block& b) { return index < b.firstIndex; });
    return static_cast<std::size_t>(after - blocks_.begin()) - 1;
}

std::string_view PackedPaths::operator[](std::size_t i) const {
    const Block& block = blocks_[blockOf(i)];
    const std::size_t begin = i == block.firstIndex ? 0 : ends_[i - 1];
    return std::string_view(block.data.get() + begin, ends_[i] - begin);
}

std::size_t PackedPaths::memoryBytes() const {
    std::size_t bytes = blocks_.capacity() * sizeof(Block) + ends_.capacity() * sizeof(std::uint32_t);
    for (const Block& block : blocks_) bytes += block.capacity;
    return bytes;
}

}  // namespace lanjing
