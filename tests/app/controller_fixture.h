// A main controller on a recording window, a real SQLite store and a clock the test sets, with
// a temporary folder as the program directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "job/control_names.h"
#include "app/main_controller.h"
#include "holding_window.h"
#include "platform/drives.h"
#include "platform/sqlite_record_database.h"
#include "platform/tick_clock.h"
#include "support/temp_tree.h"

namespace lanjing::testing {

class FakeClock : public TickClock {
public:
    std::atomic<std::uint32_t> now{0};
    std::uint32_t ticks() override { return now; }
};

// The size combo's item values, "500 MB" to "10 MB".
inline const std::vector<std::int64_t> kSizeValues{524288000, 314572800, 104857600, 52428800, 10485760};

// The parts of one more instance of the program, for a second process in a test.
struct ProgramInstance {
    ProgramInstance(const std::string& programDir, const std::string& systemRoot, const std::string& tempDir)
        : drives(systemRoot) {
        state.programDir = programDir;
        hooks.tempDirectory = [tempDir] { return tempDir; };
        hooks.openResultsWindow = [] {};
    }
    MainController& makeController() {
        controller = std::make_unique<MainController>(state, window, db, drives, clock, hooks);
        return *controller;
    }

    AppState state;
    RecordingWindow window;
    SqliteRecordDatabase db;
    DriveSource drives;
    FakeClock clock;
    ControllerHooks hooks;
    std::unique_ptr<MainController> controller;  // last: destroyed first
};

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest() {
        state.programDir = tree.makeDir("program");
        state.programDir.pop_back();
        window.setComboValues(controls::kSizeCombo, kSizeValues);
        hooks.tempDirectory = [this] { return tree.makeDir("private-temp"); };
    }

    MainController& makeController() {
        controller = std::make_unique<MainController>(state, window, db, drives, clock, hooks);
        return *controller;
    }

    // Puts drives in the check list the way start-up does: item texts in the list, mount points beside.
    void addDrives(const std::vector<std::string>& mountPoints) {
        for (const std::string& mountPoint : mountPoints) {
            state.driveTexts.push_back(mountPoint);
            window.checkListAppend(controls::kDriveList, mountPoint + " 本地磁盘");
        }
    }

    std::vector<std::string> callsSince(std::size_t from) const {
        const std::vector<std::string> all = window.calls();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
    }

    TempTree tree;
    AppState state;
    HoldingWindow window;
    SqliteRecordDatabase db;
    DriveSource drives{tree.path("system")};
    FakeClock clock;
    ControllerHooks hooks;
    std::unique_ptr<MainController> controller;  // last: destroyed first
};

}  // namespace lanjing::testing
