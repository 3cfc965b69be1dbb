#pragma once

#include <QJsonObject>

// The test driver's commands, one JSON object each, answered with one JSON object: {"ok": true, ...} or
// {"ok": false, "error": "..."}. Widgets are named by WidgetFinder paths.
//   {"command": "windows"}                                  visible top-level windows
//   {"command": "find", "name": N}                          every widget named N, described
//   {"command": "click", "name": N}                         clicks the one visible, enabled widget N where a user would
//   {"command": "type", "name": N, "text": T, "replace": B} types into the one visible widget N
//   {"command": "set", "name": N, "property": P, "value": V} sets a property (e.g. a time editor's "time")
//   {"command": "rows", "name": N}                          the rows of item view N: each cell's text (or the
//                                                          texts of a widget placed in it) and check state
//   {"command": "clickCell", "name": N, "row": R, "column": C}  clicks that cell of item view N
//   {"command": "chooseFile", "path": P}                    answers the open file dialog with P
//   {"command": "menu", "action": A}                        opens the menu holding action A and clicks the action
// Clicks are delivered on the next turn of the event loop, after the answer went out: a click that opens a modal
// dialog does not hold the answer back, and the driver keeps answering inside the dialog's loop.
class DriverCommands
{
public:
    QJsonObject run(const QJsonObject& command);
};
