#pragma once

class QWidget;

// Where the keyboard goes when a host shows a screen over or beside the one it hides (the hub's tools, the Update
// screen): into the screen shown, so it is never left to the window, which moves a hidden control's focus on to its
// first control (the first tab).
namespace ScreenFocus {

// Focuses the preferred control when it shows and takes input, else the screen's first control that Tab reaches;
// nothing when the screen is not on view or the focus is on one of its controls already (unless a preferred one is
// given).
void enter(QWidget* screen, QWidget* preferred = nullptr);

} // namespace ScreenFocus
