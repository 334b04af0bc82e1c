// A results window over real widgets (offscreen) with the Qt window runtime, filled from a
// duplicates list of real files in a temporary folder on the test trash's filesystem.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "job/control_names.h"
#include "platform/qt_window_runtime.h"
#include "support/temp_tree.h"
#include "ui/results/results_controller.h"
#include "ui/results/results_window.h"
#include "ui/results/test_environment.h"
#include "ui/results/results_test_support.h"

namespace lanjing::testing {

class ResultsWindowTest : public ::testing::Test {
protected:
    ResultsWindowTest() : folder_(ResultsTestEnvironment::instance().home().makeDir(uniqueFolder())) {}

    void TearDown() override {
        window_.reset();
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }

    // A real file below the test folder and its duplicates entry.
    FileEntry file(const std::string& relative, const std::string& group, const std::string& content = "same") {
        const std::string path = folder_ + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
        return FileEntry{path, static_cast<std::int64_t>(content.size()), 2, group};
    }
    // One file per group text, named f<i>.bin.
    FileEntries files(const std::vector<std::string>& groups) {
        FileEntries entries;
        for (std::size_t i = 0; i < groups.size(); ++i) entries.push_back(file("f" + std::to_string(i) + ".bin", groups[i]));
        return entries;
    }

    // Opens the window on entries and waits until the filler has finished.
    void open(FileEntries entries) {
        state_.duplicates = std::move(entries);
        window_ = std::make_unique<ResultsWindow>(nullptr, state_, runtime_, shell_);
        window_->show();
        ASSERT_TRUE(waitUntil([this] { return !window_->controller().filling(); }));
        QApplication::processEvents();
    }

    // Opens the window on kEntries rows that all name one real file, in groups of the texts
    // group(i), and returns while the filler is still appending (with some rows present).
    template <typename GroupOf>
    void openFilling(int kEntries, GroupOf group) {
        const std::string path = file("one.bin", "").path;
        FileEntries entries;
        for (int i = 0; i < kEntries; ++i) entries.push_back(FileEntry{path, 4, 2, group(i)});
        state_.duplicates = std::move(entries);
        window_ = std::make_unique<ResultsWindow>(nullptr, state_, runtime_, shell_);
        window_->show();
        ASSERT_TRUE(waitUntil([this] { return list().rowCount() > 0; }));
        ASSERT_TRUE(controller().filling());
    }

    QTableWidget& list() { return *window_->list(); }
    ResultsController& controller() { return window_->controller(); }
    std::string caption() { return runtime_.caption(controls::kResultsStatus); }
    std::vector<std::string> column(int index) {
        std::vector<std::string> cells;
        for (int row = 0; row < runtime_.rowCount(controls::kResultsList); ++row)
            cells.push_back(runtime_.cellText(controls::kResultsList, row, index));
        return cells;
    }
    std::vector<std::string> groups() { return column(3); }
    void select(const std::vector<int>& rows) {
        list().clearSelection();
        for (int row : rows)
            list().selectionModel()->select(list().model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QPoint cellCentre(int row, int column = 0) { return list().visualRect(list().model()->index(row, column)).center(); }

    AppState state_;
    QtWindowRuntime runtime_;
    RecordingShell shell_;
    std::unique_ptr<ResultsWindow> window_;
    std::string folder_;  // with a trailing "/"

private:
    static std::string uniqueFolder() {
        static int counter = 0;
        return "case-" + std::to_string(++counter);
    }
};

}  // namespace lanjing::testing
