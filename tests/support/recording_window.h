// A window runtime for core tests: it keeps every control's state in memory, records every call
// in order, and answers message boxes from a queue (OK when the queue is empty).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_runtime.h"

namespace lanjing::testing {

// The arguments of one messageBox call, as given; messageBoxes() returns them in call order.
struct MessageBoxCall {
    std::string text;
    int kind = 0;
    std::string title;
};

// All state sits behind one mutex, and every method takes it, so a worker thread and the test can
// call at the same time. The methods not marked override (setClientSize, setComboValues,
// isTickable, selectRows) are not part of WindowRuntime; they set up or inspect state that the
// overridden methods read.
class RecordingWindow : public WindowRuntime {
public:
    // Every call, as "operation control detail" lines, in call order.
    std::vector<std::string> calls() const;
    std::vector<MessageBoxCall> messageBoxes() const;
    std::vector<std::string> feedbackPosts() const;
    // Queues the answer for the next box that has no answer yet; with the queue empty, a box
    // returns kBoxAnswerOk.
    void answerNextBox(int answer);
    // Runs inside messageBox before it answers (to hold a worker there, for example).
    void onMessageBox(std::function<void(const MessageBoxCall&)> hook);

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
    // Not recorded in calls().
    void setClientSize(const std::string& window, int width, int height);

    int comboSelection(const std::string& combo) override;
    void setComboSelection(const std::string& combo, int index) override;
    std::int64_t comboItemValue(const std::string& combo, int index) override;
    // Values are looked up by item index in comboItemValue; setting them is not recorded.
    void setComboValues(const std::string& combo, std::vector<std::int64_t> values);

    int checkListCount(const std::string& list) override;
    std::string checkListText(const std::string& list, int item) override;
    void checkListAppend(const std::string& list, const std::string& text) override;
    bool isChecked(const std::string& list, int item) override;
    void setChecked(const std::string& list, int item, bool checked) override;
    void checkListInsert(const std::string& list, int item, const std::string& text) override;
    void checkListRemove(const std::string& list, int item) override;
    void setTickable(const std::string& list, int item, bool tickable) override;
    bool isTickable(const std::string& list, int item);

    int rowCount(const std::string& view) override;
    std::string cellText(const std::string& view, int row, int column) override;
    void setCellText(const std::string& view, int row, int column, const std::string& text) override;
    void appendRows(const std::string& view, const std::vector<Row>& rows) override;
    void deleteRow(const std::string& view, int row) override;
    void deleteRows(const std::string& view, const std::vector<int>& rows) override;
    std::vector<int> selectedRows(const std::string& view) override;
    int currentRow(const std::string& view) override;
    // Replaces the whole selection of the view; the rows are sorted on the way in.
    void selectRows(const std::string& view, std::vector<int> rows);
    int columnWidth(const std::string& view, int column) override;
    void setColumnWidth(const std::string& view, int column, int width) override;

    int messageBox(const std::string& text, int kind, const std::string& title) override;
    void postFeedback(const std::string& label) override;

    void playWave(const std::vector<std::uint8_t>& wave) override;
    void playMusicFile(const std::string& path) override;
    void stopSound() override;
    void beep() override;

private:
    // The caller must already hold mutex_.
    void record(std::string line);

    // mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<MessageBoxCall> boxes_;
    std::vector<std::string> feedback_;
    // A deque, so that messageBox can pop the oldest answer from the front.
    std::deque<int> answers_;
    std::function<void(const MessageBoxCall&)> boxHook_;
    std::map<std::string, std::string> captions_;
    std::map<std::string, bool> disabled_;
    std::map<std::string, int> alignments_;
    std::map<std::string, int> timers_;
    std::map<std::string, Rect> geometries_;
    std::map<std::string, std::pair<int, int>> clientSizes_;
    // A combo missing here reads as selection -1.
    std::map<std::string, int> comboSelections_;
    std::map<std::string, std::vector<std::int64_t>> comboValues_;
    // New items start unchecked and tickable; setChecked has no effect while tickable is false.
    struct CheckItem {
        std::string text;
        bool checked = false;
        bool tickable = true;
    };
    std::map<std::string, std::vector<CheckItem>> checkLists_;
    std::map<std::string, std::vector<Row>> rows_;
    // Sorted row indices per view; deleteRow and deleteRows keep them in step with rows_.
    std::map<std::string, std::vector<int>> selections_;
    // Widths keyed by view, then by column index; a missing column reads as 0.
    std::map<std::string, std::map<int, int>> columnWidths_;
};

}  // namespace lanjing::testing
