// A recording window that behaves like the real one at shutdown: a call from a job's thread that
// the test chooses to hold (a control call or a message box) waits until shutdown releases it,
// and after shutdown message boxes answer Cancel. Calls from the test's own thread, which plays
// the UI thread, are never held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "support/recording_window.h"

namespace lanjing::testing {

class HoldingWindow : public RecordingWindow {
public:
    // Holds the first call whose recorded line starts with prefix (for example "box " or
    // "alignment 标签1") until shutdown.
    void holdOn(std::string prefix) {
        std::lock_guard lock(holdMutex_);
        holdPrefix_ = std::move(prefix);
    }
    // Waits until a call is held; false when none came within the time.
    bool waitUntilHeld(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(holdMutex_);
        return changed_.wait_for(lock, limit, [&] { return held_; });
    }
    bool isShutDown() {
        std::lock_guard lock(holdMutex_);
        return shutDown_;
    }

    void shutdown() override {
        std::lock_guard lock(holdMutex_);
        shutDown_ = true;
        changed_.notify_all();
    }
    void setCaption(const std::string& control, const std::string& text) override {
        hold("caption " + control);
        RecordingWindow::setCaption(control, text);
    }
    void setAlignment(const std::string& label, int alignment) override {
        hold("alignment " + label);
        RecordingWindow::setAlignment(label, alignment);
    }
    int messageBox(const std::string& text, int kind, const std::string& title) override {
        const int answer = RecordingWindow::messageBox(text, kind, title);
        if (hold("box " + text)) return kBoxAnswerCancel;
        return isShutDown() ? kBoxAnswerCancel : answer;
    }

private:
    // Waits for shutdown when line matches the hold; true when the call was held.
    bool hold(const std::string& line) {
        std::unique_lock lock(holdMutex_);
        if (std::this_thread::get_id() == uiThread_) return false;
        if (held_ || holdPrefix_.empty() || line.rfind(holdPrefix_, 0) != 0) return false;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return shutDown_; });
        return true;
    }

    const std::thread::id uiThread_ = std::this_thread::get_id();
    std::mutex holdMutex_;
    std::condition_variable changed_;
    std::string holdPrefix_;
    bool held_ = false;
    bool shutDown_ = false;
};

}  // namespace lanjing::testing
