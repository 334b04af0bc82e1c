// The "关于" page: three links, the notes, and the music played once per run on the first mouse
// move over the notes.
#pragma once

#include <string>

class QWidget;

namespace lanjing {

class WindowRuntime;

// Builds the page's controls (超级链接框1..3, 编辑框2) inside page at their positions.
// programDir is where the music file "大蛇.wei" and the README are looked for.
void buildAboutPage(QWidget* page, WindowRuntime& window, const std::string& programDir);

}  // namespace lanjing
