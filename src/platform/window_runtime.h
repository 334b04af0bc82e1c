// What the program needs of its window toolkit. Controls are addressed by their object names;
// items, rows and columns count from 0. Any method may be called from any thread: a call from
// another thread is carried out on the UI thread while the caller waits (a shutdown releases
// such waits, and the call then returns a neutral value).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lanjing {

// Message box kinds and results.
inline constexpr int kBoxOk = 0;
inline constexpr int kBoxOkCancel = 1;
inline constexpr int kBoxYesNo = 4;
inline constexpr int kBoxInformation = 64;
inline constexpr int kBoxAnswerOk = 0;      // OK or Yes
inline constexpr int kBoxAnswerCancel = 1;  // Cancel, No, or the box closed
inline constexpr const char* kDefaultBoxTitle = "信息：";

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

using Row = std::vector<std::string>;

class WindowRuntime {
public:
    virtual ~WindowRuntime() = default;

    // Properties.
    virtual void setCaption(const std::string& control, const std::string& text) = 0;
    virtual std::string caption(const std::string& control) = 0;
    virtual void setDisabled(const std::string& control, bool disabled) = 0;
    virtual bool isDisabled(const std::string& control) = 0;
    virtual void setAlignment(const std::string& label, int alignment) = 0;  // 0 left, 1 centred, 2 right
    virtual int alignment(const std::string& label) = 0;
    virtual void setTimerPeriod(const std::string& timer, int milliseconds) = 0;  // 0 stops it
    virtual int timerPeriod(const std::string& timer) = 0;
    virtual Rect geometry(const std::string& control) = 0;
    virtual void setGeometry(const std::string& control, const Rect& rect) = 0;
    virtual int clientWidth(const std::string& window) = 0;
    virtual int clientHeight(const std::string& window) = 0;

    // Combo box.
    virtual int comboSelection(const std::string& combo) = 0;  // -1 none
    virtual void setComboSelection(const std::string& combo, int index) = 0;
    virtual std::int64_t comboItemValue(const std::string& combo, int index) = 0;  // -1 out of range

    // Check list.
    virtual int checkListCount(const std::string& list) = 0;
    virtual std::string checkListText(const std::string& list, int item) = 0;
    virtual void checkListAppend(const std::string& list, const std::string& text) = 0;
    virtual bool isChecked(const std::string& list, int item) = 0;
    virtual void setChecked(const std::string& list, int item, bool checked) = 0;

    // Check list items that come and go below the fixed ones: inserted before an item (at the
    // count: appended), removed, and made tickable or not. An item that is not tickable has no
    // check box, is shown greyed and never counts as ticked.
    virtual void checkListInsert(const std::string& list, int item, const std::string& text) = 0;
    virtual void checkListRemove(const std::string& list, int item) = 0;
    virtual void setTickable(const std::string& list, int item, bool tickable) = 0;

    // List view.
    virtual int rowCount(const std::string& view) = 0;
    virtual std::string cellText(const std::string& view, int row, int column) = 0;
    virtual void setCellText(const std::string& view, int row, int column, const std::string& text) = 0;
    virtual void appendRows(const std::string& view, const std::vector<Row>& rows) = 0;
    virtual void deleteRow(const std::string& view, int row) = 0;
    // Deletes several rows in one go. The indexes are those of the rows before the call, in any
    // order; repeats and indexes out of range are ignored. The rows that stay keep their order.
    virtual void deleteRows(const std::string& view, const std::vector<int>& rows) = 0;
    virtual std::vector<int> selectedRows(const std::string& view) = 0;  // ascending
    virtual int currentRow(const std::string& view) = 0;                 // lowest selected, -1 none
    virtual int columnWidth(const std::string& view, int column) = 0;
    virtual void setColumnWidth(const std::string& view, int column, int width) = 0;  // -1 fits, 0 hides

    // Message box; the calling thread waits for the answer.
    virtual int messageBox(const std::string& text, int kind, const std::string& title = kDefaultBoxTitle) = 0;

    // Posts the feedback event of a label; returns at once, the handler runs later on the UI thread.
    virtual void postFeedback(const std::string& label) = 0;

    // Sound: never waits, never fails loudly; without an audio device it is silent.
    virtual void playWave(const std::vector<std::uint8_t>& wave) = 0;
    virtual void playMusicFile(const std::string& path) = 0;
    virtual void stopSound() = 0;
    virtual void beep() = 0;

    // The program is ending: waits of other threads on the UI thread are released, and later
    // calls from other threads return at once with neutral values (message boxes answer Cancel).
    virtual void shutdown() {}
};

}  // namespace lanjing
