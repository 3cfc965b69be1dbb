/*
 * Looks widgets up by object name and reports their state as JSON. The lookup scans all widgets of
 * the application and keeps those whose own name is the last part of the path and whose parent
 * chain holds the other parts; the visible search narrows that result to exactly one. Nothing is
 * cached, so each call sees the widgets as they are now, and since it touches live widgets it must
 * run on the GUI thread.
 */
#include "testdriver/WidgetFinder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace WidgetFinder {
namespace {

bool hasAncestorNamed(const QWidget* widget, const QString& name)
{
    // The walk starts at the parent, so a widget never counts as its own ancestor. It also passes
    // through window borders, so a dialog's content is found under the names of the dialog's
    // parents.
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (parent->objectName() == name)
            return true;
    }
    return false;
}

// The text a user reads on the widget; widgets of the kit carry it in a property.
QString textOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return field->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    // The first property that exists decides, even when its text is empty.
    for (const char* property : { "titleString", "text", "title" }) {
        const QVariant value = widget->property(property);
        if (value.isValid())
            return value.toString();
    }
    return {};
}

} // namespace

QList<QWidget*> find(const QString& path)
{
    // Empty parts are dropped, so "/backButton" equals "backButton", while "" and "/" find
    // nothing.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QList<QWidget*> found;
    if (parts.isEmpty())
        return found;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() != parts.last())
            continue;
        // Each ancestor is checked on its own and their order is not compared. With a single name
        // the range is empty and the test is true.
        const bool under = std::all_of(parts.cbegin(), parts.cend() - 1,
            [widget](const QString& ancestor) { return hasAncestorNamed(widget, ancestor); });
        if (under)
            found.append(widget);
    }
    return found;
}

QWidget* findVisible(const QString& path, QString* error)
{
    QList<QWidget*> visible = find(path);
    visible.removeIf([](const QWidget* widget) { return !widget->isVisible(); });
    if (visible.size() == 1)
        return visible.front();
    *error = visible.isEmpty() ? QStringLiteral("no visible widget \"%1\"").arg(path)
                               : QStringLiteral("%1 visible widgets \"%2\"").arg(visible.size()).arg(path);
    return nullptr;
}

QJsonObject describe(const QWidget* widget)
{
    QJsonObject out { { QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className()) },
        { QStringLiteral("name"), widget->objectName() }, { QStringLiteral("visible"), widget->isVisible() },
        { QStringLiteral("enabled"), widget->isEnabled() }, { QStringLiteral("text"), textOf(widget) } };
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && button->isCheckable())
        out.insert(QStringLiteral("checked"), button->isChecked());
    if (widget->isWindow())
        out.insert(QStringLiteral("title"), widget->windowTitle());
    return out;
}

} // namespace WidgetFinder
