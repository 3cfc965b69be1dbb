#pragma once

#include <QStringList>

class QWidget;

// Makes the kit's widgets by class name, for tools that build interface files at run time (the .ui lint).
namespace KitWidgets {

// Null for a class that is not one of the kit's widgets.
QWidget* create(const QString& className, QWidget* parent);
QStringList classNames();

} // namespace KitWidgets
