#pragma once

class QWidget;

// The button that leaves a page (its Back): the page marks it, and the window's Escape key presses the one that shows.
namespace LeaveButton {

inline constexpr char kProperty[] = "hxLeavesOnEscape";

void mark(QWidget* button);
// Presses the innermost marked button that is visible under root (a kit box button through its inner button);
// false when none shows, or the one that shows is disabled.
bool press(QWidget* root);

} // namespace LeaveButton
