#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class QWidget;

// Finds the program's widgets the way tests name them: by object name, optionally under named ancestors
// ("AntivirusQuarantineVC/backButton" is a "backButton" inside a widget named "AntivirusQuarantineVC").
namespace WidgetFinder {

// Every widget the path names, visible or not, in creation order.
QList<QWidget*> find(const QString& path);
// The one widget the path names that is visible on screen; nullptr (with a reason) when none or several are.
QWidget* findVisible(const QString& path, QString* error);
// What a test reads of a widget: class, name, visibility, enabled state, and its text and check state where it has
// them.
QJsonObject describe(const QWidget* widget);

} // namespace WidgetFinder
