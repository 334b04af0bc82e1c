// Level reading in batches of consecutive directories. On a wide level the calling thread and
// one helper thread take batches in turn from a small ring of slots; the calling thread hands
// the finished batches out strictly in order, so the result is the one a single thread gives.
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
    BatchBuilder(const std::string& base, DirectoryBatch& batch) : text_(base), baseSize_(base.size()), batch_(batch) {}

    void subdirectory(std::string_view name) override {
        text_.resize(baseSize_);
        text_.append(name);
        text_.push_back('/');
        batch_.subdirectories.add(text_);
    }
    void file(std::string_view name, std::int64_t size) override {
        text_.resize(baseSize_);
        text_.append(name);
        batch_.files.add(text_, size);
    }

private:
    std::string text_;
    std::size_t baseSize_;
    DirectoryBatch& batch_;
};

// Reads the directories [begin, end) of level into batch.
void readBatch(const PackedPaths& level, std::size_t begin, std::size_t end, const MountIdentity& mount,
               bool wantFiles, const std::stop_token& stop, DirectoryReader& reader, DirectoryBatch& batch) {
    std::string dirText;
    for (std::size_t i = begin; i < end; ++i) {
        if (stop.stop_requested()) {
            batch.stopped = true;
            return;
        }
        dirText.assign(level[i]);
        if (reader.open(dirText, false) && !readOpenedInto(reader, dirText, mount, wantFiles, stop, batch)) return;
    }
}

// The batches of a level and where they stand: claimed by a thread, read, handed out.
class BatchRing {
public:
    BatchRing(const PackedPaths& level, std::size_t batchSize, const MountIdentity& mount, bool wantFiles,
              const std::stop_token& stop)
        : level_(level), batchSize_(batchSize), batches_((level.size() + batchSize - 1) / batchSize),
          mount_(mount), wantFiles_(wantFiles), stop_(stop) {}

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
        const std::size_t begin = batch * batchSize_;
        readBatch(level_, begin, std::min(begin + batchSize_, level_.size()), mount_, wantFiles_, stop_, reader,
                  slot.batch);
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

    const PackedPaths& level_;
    const std::size_t batchSize_;
    const std::size_t batches_;
    const MountIdentity mount_;
    const bool wantFiles_;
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
    subdirectories.clear();
    files.clear();
    lastSubdirectories.clear();
    stopped = false;
}

bool readOpenedInto(DirectoryReader& reader, const std::string& dirText, const MountIdentity& mount,
                    bool wantFiles, const std::stop_token& stop, DirectoryBatch& batch) {
    BatchBuilder builder(dirText, batch);
    const std::size_t before = batch.subdirectories.size();
    if (!reader.read(mount, wantFiles, stop, builder)) {
        batch.stopped = true;
        return false;
    }
    if (batch.subdirectories.size() > before) batch.lastSubdirectories.push_back(batch.subdirectories.size() - 1);
    return true;
}

bool readLevel(const PackedPaths& level, const MountIdentity& mount, bool wantFiles, const std::stop_token& stop,
               const std::function<bool(const DirectoryBatch&)>& consume) {
    if (level.size() < kTwoThreadLevel) {
        DirectoryReader reader;
        DirectoryBatch batch;
        readBatch(level, 0, level.size(), mount, wantFiles, stop, reader, batch);
        return !batch.stopped && consume(batch);
    }
    // Sixteen batches or more, so that both threads stay busy to the end of the level.
    const std::size_t batchSize = std::clamp<std::size_t>(level.size() / 16, 1, kLargestBatch);
    BatchRing ring(level, batchSize, mount, wantFiles, stop);
    std::jthread helper([&ring] { ring.help(); });
    return ring.consumeAll(consume);
}

}  // namespace lanjing
