// The window runtime on Qt Widgets: controls are found by object name among the application's
// windows, calls from other threads run on the UI thread while the caller waits, message boxes
// of other threads hold only their caller, and sound goes through Qt Multimedia.
#pragma once

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window_runtime.h"

class QAudioSink;
class QBuffer;
class QMediaPlayer;
class QMessageBox;
class QWaveDecoder;

namespace lanjing {

class QtWindowRuntime : public WindowRuntime {
public:
    // Must be made on the UI thread (the thread of the QApplication), after the QApplication.
    QtWindowRuntime();
    ~QtWindowRuntime() override;
    QtWindowRuntime(const QtWindowRuntime&) = delete;
    QtWindowRuntime& operator=(const QtWindowRuntime&) = delete;

    // The handler of a label's feedback event; it runs on the UI thread for every post.
    void setFeedbackHandler(const std::string& label, std::function<void()> handler);

    void setCaption(const std::string& control, const std::string& text) override;
    std::string caption(const std::string& control) override;
    void setDisabled(const std::string& control, bool disabled) override;
    bool isDisabled(const std::string& control) override;
    void setAlignment(const std::string& label, int alignment) override;
    int alignment(const std::string& label) override;
    void setTimerPeriod(const std::string& timer, int milliseconds) override;
    int timerPeriod(const std::string& timer) override;
    Rect geometry(const std::string& control) override;
    void setGeometry(const std::string& control, const Rect& rect) override;
    int clientWidth(const std::string& window) override;
    int clientHeight(const std::string& window) override;

    int comboSelection(const std::string& combo) override;
    void setComboSelection(const std::string& combo, int index) override;
    std::int64_t comboItemValue(const std::string& combo, int index) override;

    int checkListCount(const std::string& list) override;
    std::string checkListText(const std::string& list, int item) override;
    void checkListAppend(const std::string& list, const std::string& text) override;
    bool isChecked(const std::string& list, int item) override;
    void setChecked(const std::string& list, int item, bool checked) override;
    void checkListInsert(const std::string& list, int item, const std::string& text) override;
    void checkListRemove(const std::string& list, int item) override;
    void setTickable(const std::string& list, int item, bool tickable) override;

    int rowCount(const std::string& view) override;
    std::string cellText(const std::string& view, int row, int column) override;
    void setCellText(const std::string& view, int row, int column, const std::string& text) override;
    void appendRows(const std::string& view, const std::vector<Row>& rows) override;
    void deleteRow(const std::string& view, int row) override;
    void deleteRows(const std::string& view, const std::vector<int>& rows) override;
    std::vector<int> selectedRows(const std::string& view) override;
    int currentRow(const std::string& view) override;
    int columnWidth(const std::string& view, int column) override;
    void setColumnWidth(const std::string& view, int column, int width) override;

    int messageBox(const std::string& text, int kind, const std::string& title = kDefaultBoxTitle) override;
    void postFeedback(const std::string& label) override;

    void playWave(const std::vector<std::uint8_t>& wave) override;
    void playMusicFile(const std::string& path) override;
    void stopSound() override;
    void beep() override;

    void shutdown() override;
    bool isShutDown() const;

private:
    // One call handed to the UI thread. The caller waits until it is Done; a shutdown releases a
    // caller whose call has not started yet, and the call is then Cancelled and never runs.
    struct Call {
        enum State { Pending, Running, Done, Cancelled };
        State state = Pending;
        int answer = kBoxAnswerCancel;
    };

    bool onUiThread() const;
    // Runs work on the UI thread and waits for it; false when the wait was released by a
    // shutdown before the work started (the work then never runs).
    bool runOnUi(const std::function<void()>& work);
    template <typename Result, typename Work>
    Result onUi(Result neutral, Work work);

    int showBox(const std::string& text, int kind, const std::string& title);
    int askFromWorker(const std::string& text, int kind, const std::string& title);
    bool audioAvailable() const;
    void stopWave();

    QObject context_;  // lives on the UI thread; posted work runs in its name
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool shutDown_ = false;
    std::vector<std::shared_ptr<Call>> waiting_;
    std::map<std::string, std::function<void()>> feedbackHandlers_;
    std::vector<QPointer<QMessageBox>> workerBoxes_;

    // Sound, touched on the UI thread only.
    QPointer<QAudioSink> waveSink_;
    std::unique_ptr<QBuffer> waveBuffer_;
    std::unique_ptr<QWaveDecoder> waveDecoder_;
    QPointer<QMediaPlayer> musicPlayer_;
};

template <typename Result, typename Work>
Result QtWindowRuntime::onUi(Result neutral, Work work) {
    if (onUiThread()) return work();
    Result result = neutral;
    if (!runOnUi([&] { result = work(); })) return neutral;
    return result;
}

}  // namespace lanjing
