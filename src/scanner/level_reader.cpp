// Reading of a list of directories in batches of consecutive directories. On a long list the
// calling thread and one helper thread take batches in turn from a small ring of slots; the
// calling thread hands the finished batches out strictly in order, so the result is the one a
// single thread gives.
#include "scanner/level_reader.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>

namespace lanjing {

namespace {

// Batches read ahead of the one being handed out, at most; bounds the memory of a level.
constexpr std::size_t kSlots = 8;
// Directories in one batch, at most: enough to make the hand-over cheap, few enough to share
// a level of a few hundred directories evenly.
constexpr std::size_t kLargestBatch = 32;

// Turns entry names into texts in a batch.
class BatchBuilder : public EntrySink {
public:
    BatchBuilder(const std::string& base, std::size_t index, const ListRequest& request, DirectoryBatch& batch)
        : text_(base), baseSize_(base.size()), index_(index), minimumSize_(request.minimumSize),
          nameBudget_(request.keepFileNames), batch_(batch), namesStart_(batch.fileNames.pathBytes()) {}

    void subdirectory(std::string_view name) override {
        text_.resize(baseSize_);
        text_.append(name);
        text_.push_back('/');
        batch_.subdirectories.add(text_);
        batch_.subdirectoryParents.push_back(index_);
    }
    void file(std::string_view name, std::int64_t size, const InodeId& identity) override {
        // A file of unknown size is kept: opening it later decides.
        if (size >= 0 && size < minimumSize_) {
            ++batch_.smallFiles;
            return;
        }
        text_.resize(baseSize_);
        text_.append(name);
        batch_.files.add(text_, size);
        batch_.fileIdentities.push_back(identity);
    }
    void fileEntry(std::string_view name) override {
        if (!namesWhole_) return;
        if (batch_.fileNames.pathBytes() - namesStart_ + name.size() > nameBudget_) {
            namesWhole_ = false;  // too many for the budget: this directory is enumerated again
            return;
        }
        batch_.fileNames.add(name);
    }
    // Closes the directory's entry in the batch.
    void end(bool hasFiles) {
        batch_.hasFiles.push_back(hasFiles);
        batch_.fileNameEnds.push_back(batch_.fileNames.size());
        batch_.fileNamesWhole.push_back(namesWhole_ && nameBudget_ > 0);
    }

private:
    std::string text_;
    std::size_t baseSize_;
    std::size_t index_;
    std::int64_t minimumSize_;
    std::size_t nameBudget_;
    DirectoryBatch& batch_;
    std::size_t namesStart_;
    bool namesWhole_ = true;
};

// Notes a directory of the list that is not read.
void skipDirectory(DirectoryBatch& batch) {
    batch.hasFiles.push_back(false);
    batch.fileNameEnds.push_back(batch.fileNames.size());
    batch.fileNamesWhole.push_back(false);
}

// Hands the files whose names were kept for directory i to the batch, each looked at by name.
// False, with the batch marked stopped, when the stop was requested.
bool readKeptNames(DirectoryReader& reader, const std::string& dirText, const ListRequest& request, std::size_t i,
                   const std::stop_token& stop, DirectoryBatch& batch) {
    BatchBuilder builder(dirText, i, request, batch);
    const DirectoryFileNames::Range range = (*request.nameRanges)[i];
    for (std::uint32_t n = range.begin; n < range.end; ++n) {
        if (stop.stop_requested()) {
            batch.stopped = true;
            return false;
        }
        reader.readNamed(request.read, request.names->name(n), builder);
    }
    builder.end(range.begin != range.end);
    return true;
}

// Reads the directories [begin, end) of dirs into batch.
void readBatch(const DirectoryTextOf& dirs, std::size_t begin, std::size_t end, const ListRequest& request,
               const std::stop_token& stop, DirectoryReader& reader, DirectoryBatch& batch) {
    std::string dirText;
    batch.directories = end - begin;
    for (std::size_t i = begin; i < end; ++i) {
        if (stop.stop_requested()) {
            batch.stopped = true;
            return;
        }
        if (request.readOnly && !(*request.readOnly)[i]) {
            skipDirectory(batch);
            continue;
        }
        dirs(i, dirText);
        if (!reader.open(dirText, false)) {
            skipDirectory(batch);
            continue;
        }
        if (request.names && (*request.nameRanges)[i].kept) {
            if (!readKeptNames(reader, dirText, request, i, stop, batch)) return;
            continue;
        }
        if (!readOpenedInto(reader, dirText, i, request, stop, batch)) return;
    }
}

// The batches of a level and where they stand: claimed by a thread, read, handed out.
class BatchRing {
public:
    BatchRing(const DirectoryTextOf& dirs, std::size_t begin, std::size_t end, std::size_t batchSize,
              const ListRequest& request, const std::stop_token& stop)
        : dirs_(dirs), begin_(begin), end_(end), batchSize_(batchSize),
          batches_((end - begin + batchSize - 1) / batchSize), request_(request), stop_(stop) {}

    // The helper thread: claims and reads batches until none is left or the reading ends. What
    // it throws (out of memory) is thrown again on the calling thread.
    void help() {
        try {
            DirectoryReader reader;
            std::size_t batch = 0;
            while (claim(batch)) read(batch, reader);
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
            }
            changed_.notify_all();
        }
    }

    // The calling thread: hands out every batch in order, reading batches itself while the next
    // one to hand out is still being read by the helper.
    bool consumeAll(const std::function<bool(const DirectoryBatch&)>& consume) {
        // However the hand-out ends, the helper then stops claiming batches.
        struct EndGuard {
            BatchRing& ring;
            ~EndGuard() { ring.end(); }
        } guard{*this};
        DirectoryReader reader;
        std::unique_lock lock(mutex_);
        while (handedOut_ < batches_) {
            Slot& slot = slots_[handedOut_ % kSlots];
            if (slot.ready) {
                lock.unlock();
                const bool goOn = !slot.batch.stopped && consume(slot.batch);
                slot.batch.clear();
                lock.lock();
                slot.ready = false;
                ++handedOut_;
                changed_.notify_all();
                if (!goOn) return false;
            } else if (claimable()) {
                const std::size_t batch = claimed_++;
                lock.unlock();
                read(batch, reader);
                lock.lock();
            } else if (failure_) {
                std::rethrow_exception(failure_);
            } else {
                changed_.wait(lock);
            }
        }
        return true;
    }

private:
    struct Slot {
        DirectoryBatch batch;
        bool ready = false;
    };

    bool claimable() const { return claimed_ < batches_ && claimed_ < handedOut_ + kSlots; }

    // Takes the next batch, waiting for a free slot; false when none is left.
    bool claim(std::size_t& batch) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ended_ || claimed_ >= batches_ || claimable(); });
        if (ended_ || !claimable()) return false;
        batch = claimed_++;
        return true;
    }

    void read(std::size_t batch, DirectoryReader& reader) {
        Slot& slot = slots_[batch % kSlots];
        const std::size_t begin = begin_ + batch * batchSize_;
        readBatch(dirs_, begin, std::min(begin + batchSize_, end_), request_, stop_, reader, slot.batch);
        {
            std::lock_guard lock(mutex_);
            slot.ready = true;
        }
        changed_.notify_all();
    }

    void end() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }

    const DirectoryTextOf& dirs_;
    const std::size_t begin_;
    const std::size_t end_;
    const std::size_t batchSize_;
    const std::size_t batches_;
    const ListRequest request_;
    const std::stop_token stop_;

    std::mutex mutex_;
    std::condition_variable changed_;
    Slot slots_[kSlots];
    std::size_t claimed_ = 0;    // batches taken by a thread
    std::size_t handedOut_ = 0;  // batches given to consume
    bool ended_ = false;
    std::exception_ptr failure_;  // what stopped the helper thread
};

}  // namespace

void DirectoryBatch::clear() {
    directories = 0;
    hasFiles.clear();
    fileNames.clear();
    fileNameEnds.clear();
    fileNamesWhole.clear();
    subdirectories.clear();
    subdirectoryParents.clear();
    lastSubdirectories.clear();
    files.clear();
    fileIdentities.clear();
    smallFiles = 0;
    stopped = false;
}

bool readOpenedInto(DirectoryReader& reader, const std::string& dirText, std::size_t index,
                    const ListRequest& request, const std::stop_token& stop, DirectoryBatch& batch) {
    BatchBuilder builder(dirText, index, request, batch);
    const std::size_t before = batch.subdirectories.size();
    bool hasFiles = false;
    const bool completed = reader.read(request.read, stop, builder, hasFiles);
    builder.end(hasFiles);
    if (!completed) {
        batch.stopped = true;
        return false;
    }
    if (batch.subdirectories.size() > before) batch.lastSubdirectories.push_back(batch.subdirectories.size() - 1);
    return true;
}

bool readDirectories(const DirectoryTextOf& dirs, std::size_t begin, std::size_t end, const ListRequest& request,
                     const std::stop_token& stop, const std::function<bool(const DirectoryBatch&)>& consume) {
    const std::size_t count = end - begin;
    if (count < kTwoThreadLevel) {
        DirectoryReader reader;
        DirectoryBatch batch;
        readBatch(dirs, begin, end, request, stop, reader, batch);
        return !batch.stopped && consume(batch);
    }
    // Sixteen batches or more, so that both threads stay busy to the end of the list.
    const std::size_t batchSize = std::clamp<std::size_t>(count / 16, 1, kLargestBatch);
    BatchRing ring(dirs, begin, end, batchSize, request, stop);
    std::jthread helper([&ring] { ring.help(); });
    return ring.consumeAll(consume);
}

}  // namespace lanjing
