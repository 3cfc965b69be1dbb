#pragma once

class QWidget;

// A sheet shown as a window of its own keeps the size its contents ask for, and the user cannot resize it: the window
// manager then draws no resize handle along its bottom edge. The sheet still grows when its contents need more room
// (an error line that appears, a longer translation).
namespace SheetSize {

// Fixes the sheet's size whenever it shows, is resized by code or its layout asks for more room.
void keepFixed(QWidget* sheet);
// Lifts the fixed size for a moment, so that code may size the sheet afresh; it is fixed again once that code returns.
void release(QWidget* sheet);

} // namespace SheetSize
