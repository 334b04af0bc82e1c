// The window runtime on Qt Widgets: the hand-over of calls from other threads to the UI thread,
// feedback events and shutdown. Controls, message boxes and sound have files of their own.
#include "platform/qt_window_runtime.h"

#include <QAudioSink>
#include <QBuffer>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QThread>
#include <QWaveDecoder>

namespace lanjing {

QtWindowRuntime::QtWindowRuntime() {
    // Debian's FFmpeg media backend crashes when there is no audio device; GStreamer is safe.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

QtWindowRuntime::~QtWindowRuntime() {
    shutdown();
    for (const QPointer<QMessageBox>& box : workerBoxes_) delete box.data();
    if (waveSink_) waveSink_->stop();
    delete waveSink_.data();
    waveDecoder_.reset();
    waveBuffer_.reset();
    delete musicPlayer_.data();
}

bool QtWindowRuntime::onUiThread() const { return QThread::currentThread() == context_.thread(); }

bool QtWindowRuntime::isShutDown() const {
    std::lock_guard lock(mutex_);
    return shutDown_;
}

bool QtWindowRuntime::runOnUi(const std::function<void()>& work) {
    if (onUiThread()) {
        work();
        return true;
    }
    auto call = std::make_shared<Call>();
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return false;
    }
    QMetaObject::invokeMethod(
        &context_,
        [this, call, &work] {
            {
                std::lock_guard lock(mutex_);
                if (call->state == Call::Cancelled) return;  // the caller has gone; work is stale
                call->state = Call::Running;
            }
            work();
            {
                std::lock_guard lock(mutex_);
                call->state = Call::Done;
            }
            changed_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return call->state == Call::Done || (shutDown_ && call->state == Call::Pending); });
    if (call->state == Call::Done) return true;
    call->state = Call::Cancelled;
    return false;
}


void QtWindowRuntime::setFeedbackHandler(const std::string& label, std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    feedbackHandlers_[label] = std::move(handler);
}

void QtWindowRuntime::postFeedback(const std::string& label) {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return;
    }
    QMetaObject::invokeMethod(
        &context_,
        [this, label] {
            std::function<void()> handler;
            {
                std::lock_guard lock(mutex_);
                if (shutDown_) return;
                const auto found = feedbackHandlers_.find(label);
                if (found != feedbackHandlers_.end()) handler = found->second;
            }
            if (handler) handler();
        },
        Qt::QueuedConnection);
}

void QtWindowRuntime::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return;
        shutDown_ = true;
    }
    changed_.notify_all();
    // Boxes of released workers have nobody left to answer; take them off the screen.
    auto closeBoxes = [this] {
        for (const QPointer<QMessageBox>& box : workerBoxes_) {
            if (!box) continue;
            box->hide();
            box->deleteLater();
        }
        workerBoxes_.clear();
    };
    if (onUiThread()) {
        closeBoxes();
    } else {
        QMetaObject::invokeMethod(&context_, closeBoxes, Qt::QueuedConnection);
    }
}

}  // namespace lanjing
