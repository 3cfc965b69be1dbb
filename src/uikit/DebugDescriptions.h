#pragma once

#include <QString>

struct Notification;
class QWidget;

// One-line descriptions of interface objects for log lines.
namespace DebugDescriptions {

QString application();
QString window(const QWidget* window);
// Five lines: class, name, object and user info.
QString notification(const Notification& notification);
// -1 mixed, 0 off, 1 on, anything else "Unknonwn".
QString NSStringFromNSControlStateValue(int state);

} // namespace DebugDescriptions
