// Object names of the windows' controls.
#pragma once

namespace lanjing::controls {

// The main window and the controls inside it, each named by the text it carries as its object
// name; changing one of these texts without changing that control's own name leaves the two no
// longer matching.
inline constexpr const char* kMainWindow = "主窗口";
inline constexpr const char* kTabs = "选择夹1";
inline constexpr const char* kDriveList = "选择列表框_磁盘";
inline constexpr const char* kSelectAll = "按钮_全选";
inline constexpr const char* kSelectNone = "按钮_全否";
inline constexpr const char* kSizeCombo = "组合框磁盘";
inline constexpr const char* kSizeCaption = "标签4";
inline constexpr const char* kAboutText = "编辑框2";
inline constexpr const char* kLink1 = "超级链接框1";
inline constexpr const char* kLink2 = "超级链接框2";
inline constexpr const char* kLink3 = "超级链接框3";
inline constexpr const char* kStart = "按钮_开始";
inline constexpr const char* kLabel1 = "标签1";
inline constexpr const char* kLabel2 = "标签2";
inline constexpr const char* kDivider = "分隔条1";
inline constexpr const char* kOpenDatabase = "按钮_打开数据库";
inline constexpr const char* kTimer = "时钟1";

// The results window and its own controls, kept apart from the main window's names above.
inline constexpr const char* kResultsWindow = "结果窗口";
inline constexpr const char* kResultsList = "超级列表框1";
inline constexpr const char* kResultsStatus = "透明标签1";

}  // namespace lanjing::controls
