// The frame a window manager puts around the program's windows: their designed sizes are outer
// sizes, and the fixed client areas leave room for this frame.
#pragma once

namespace lanjing {

inline constexpr int kWindowFrame = 3;      // at the sides and the bottom
inline constexpr int kWindowTitleBar = 27;

inline constexpr int clientWidthOf(int outerWidth) { return outerWidth - 2 * kWindowFrame; }
inline constexpr int clientHeightOf(int outerHeight) { return outerHeight - kWindowTitleBar - kWindowFrame; }

}  // namespace lanjing
