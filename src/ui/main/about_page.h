// The "关于" page: three links, the notes, and the music played once per run on the first mouse
// move over the notes.
#pragma once

#include <string>

class QWidget;

namespace lanjing {

class WindowRuntime;

// Builds the page's controls (超级链接框1..3, 编辑框2) inside page at their positions within the
// tab control. programDir is where the music file "大蛇.wei" is looked for.
void buildAboutPage(QWidget* page, WindowRuntime& window, const std::string& programDir);

// Writes the section of the README built into the program whose heading starts with section
// (case ignored) as an HTML page into folder; returns the page's path, "" when the section is
// missing or the page cannot be written.
std::string writeReadmeSection(const std::string& section, const std::string& folder);

}  // namespace lanjing
