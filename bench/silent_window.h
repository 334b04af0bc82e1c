// A window runtime with no window for the headless benchmark drivers: every control call does
// nothing, and a message box is written to stderr and answered with OK, so that a failure shows
// in the output instead of blocking.
#pragma once

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "platform/window_runtime.h"

namespace lanjing::bench {

// Each getter returns a fixed neutral value (empty text, 0, false or -1), and each setter and
// sound call does nothing. The only state is the message-box count.
class SilentWindow final : public WindowRuntime {
public:
    void setCaption(const std::string&, const std::string&) override {}
    std::string caption(const std::string&) override { return {}; }
    void setDisabled(const std::string&, bool) override {}
    bool isDisabled(const std::string&) override { return false; }
    void setAlignment(const std::string&, int) override {}
    int alignment(const std::string&) override { return 0; }
    void setTimerPeriod(const std::string&, int) override {}
    int timerPeriod(const std::string&) override { return 0; }
    // A value-initialised Rect, so every control reports an empty geometry.
    Rect geometry(const std::string&) override { return {}; }
    void setGeometry(const std::string&, const Rect&) override {}
    int clientWidth(const std::string&) override { return 0; }
    int clientHeight(const std::string&) override { return 0; }
    // -1 for the combo selection and for the current row, meaning that nothing is selected.
    int comboSelection(const std::string&) override { return -1; }
    void setComboSelection(const std::string&, int) override {}
    // -1 for any index, so a caller that reads item values gets the same answer for every item.
    std::int64_t comboItemValue(const std::string&, int) override { return -1; }
    int checkListCount(const std::string&) override { return 0; }
    std::string checkListText(const std::string&, int) override { return {}; }
    void checkListAppend(const std::string&, const std::string&) override {}
    bool isChecked(const std::string&, int) override { return false; }
    void setChecked(const std::string&, int, bool) override {}
    void checkListInsert(const std::string&, int, const std::string&) override {}
    void checkListRemove(const std::string&, int) override {}
    void setTickable(const std::string&, int, bool) override {}
    // Rows appended through appendRows are dropped, so every table always reports zero rows and
    // empty cells.
    int rowCount(const std::string&) override { return 0; }
    std::string cellText(const std::string&, int, int) override { return {}; }
    void setCellText(const std::string&, int, int, const std::string&) override {}
    void appendRows(const std::string&, const std::vector<Row>&) override {}
    void deleteRow(const std::string&, int) override {}
    void deleteRows(const std::string&, const std::vector<int>&) override {}
    std::vector<int> selectedRows(const std::string&) override { return {}; }
    int currentRow(const std::string&) override { return -1; }
    int columnWidth(const std::string&, int) override { return 0; }
    void setColumnWidth(const std::string&, int, int) override {}
    // The buttons argument is ignored, and OK comes back whatever choices the box would have
    // offered. The text and title go to stderr so that a run's failures stay visible.
    int messageBox(const std::string& text, int, const std::string& title) override {
        std::cerr << "message box [" << title << "]: " << text << "\n";
        // The count is raised only here.
        ++boxes;
        return kBoxAnswerOk;
    }
    void postFeedback(const std::string&) override {}
    void playWave(const std::vector<std::uint8_t>&) override {}
    void playMusicFile(const std::string&) override {}
    void stopSound() override {}
    void beep() override {}

    // The number of message boxes answered since construction; it starts at 0 and nothing resets
    // it.
    int boxes = 0;
};

}  // namespace lanjing::bench
