/*
 * Turns one JSON command into an action on the application's widgets and a JSON answer.
 * DriverCommands::run picks a handler by the command's name; the handler finds its target, returns
 * any lookup error as the answer, and otherwise reads state or arranges input. Clicks and the
 * closing of a file dialog are queued with a zero timer so that the answer comes first, whereas
 * typing and property changes are done before it. No state is kept between commands, so each one
 * looks up its target afresh.
 */
#include "testdriver/DriverCommands.h"

#include "testdriver/SyntheticInput.h"
#include "testdriver/WidgetFinder.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

QJsonObject failure(const QString& error)
{
    return { { QStringLiteral("ok"), false }, { QStringLiteral("error"), error } };
}

QJsonObject success(QJsonObject fields = {})
{
    // Inserted last, so it replaces an "ok" that the given fields might hold.
    fields.insert(QStringLiteral("ok"), true);
    return fields;
}

// Runs the input on the next turn of the event loop, while the widget still exists.
void later(QWidget* widget, std::function<void(QWidget*)> input)
{
    // The widget is also the timer's context object, so destroying it cancels the pending call.
    QTimer::singleShot(0, widget, [target = QPointer<QWidget>(widget), input = std::move(input)]() {
        if (target)
            input(target);
    });
}

QJsonObject windows()
{
    QJsonArray list;
    // The list from Qt includes hidden windows, such as menus that are closed, hence the filter.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            list.append(WidgetFinder::describe(window));
    }
    return success({ { QStringLiteral("windows"), list } });
}

QJsonObject find(const QString& name)
{
    QJsonArray list;
    for (const QWidget* widget : WidgetFinder::find(name))
        list.append(WidgetFinder::describe(widget));
    // No match is not a failure here: the list is empty and "ok" is true, so a script can check
    // that a widget is absent.
    return success({ { QStringLiteral("widgets"), list } });
}

// The one visible widget of that name, which must also be enabled to take input.
QWidget* inputTarget(const QString& name, QString* error)
{
    // On null the finder's own message in *error goes back to the caller unchanged; this function
    // adds just the disabled case.
    QWidget* widget = WidgetFinder::findVisible(name, error);
    if (widget && !widget->isEnabled()) {
        *error = QStringLiteral("\"%1\" is disabled").arg(name);
        return nullptr;
    }
    return widget;
}

QJsonObject click(const QString& name)
{
    QString error;
    QWidget* widget = inputTarget(name, &error);
    if (!widget)
        return failure(error);
    // The lookup has already happened, so a wrong name is reported in the answer. Success means
    // that the click is queued, not that it had an effect.
    later(widget, [](QWidget* target) { SyntheticInput::clickAsUser(target); });
    return success();
}

QJsonObject type(const QString& name, const QString& text, bool replace)
{
    QString error;
    QWidget* widget = inputTarget(name, &error);
    if (!widget)
        return failure(error);
    // Done at once, unlike a click, so the text in the answer is read after the widget has handled
    // the keys. The widget therefore has to survive its own key handling.
    SyntheticInput::type(widget, text, replace);
    return success({ { QStringLiteral("text"), WidgetFinder::describe(widget).value(QStringLiteral("text")) } });
}

QJsonObject setProperty(const QString& name, const QString& property, const QJsonValue& value)
{
    QString error;
    QWidget* widget = inputTarget(name, &error);
    if (!widget)
        return failure(error);
    // JSON brings strings, numbers and booleans, which Qt converts to the property's type where it
    // can, such as "08:30" to a QTime. The call returns false when that fails, and also for a name
    // the class does not declare.
    if (!widget->setProperty(property.toUtf8().constData(), value.toVariant()))
        return failure(QStringLiteral("\"%1\" has no writable property \"%2\" of that value").arg(name, property));
    return success();
}

QAbstractItemView* itemView(const QString& name, QString* error)
{
    QWidget* widget = WidgetFinder::findVisible(name, error);
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    // With no widget at all the finder's message stands; this one is for a widget that was found
    // but cannot be read as a table. A disabled view passes, unlike in inputTarget.
    if (widget && (!view || !view->model()))
        *error = QStringLiteral("\"%1\" is no item view with a model").arg(name);
    return view && view->model() ? view : nullptr;
}

// What a cell shows: its display text, else the texts of the widget placed in it (rows drawn by widgets of their own).
QString cellText(const QAbstractItemView* view, const QModelIndex& index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const QWidget* placed = view->indexWidget(index);
    if (!text.isEmpty() || !placed)
        return text;
    QStringList parts;
    // Searches all levels below the placed widget, so labels "Scan" and "Daily" nested in layouts
    // or frames give "Scan Daily".
    for (const QWidget* widget : placed->findChildren<QWidget*>()) {
        const QString part = WidgetFinder::describe(widget).value(QStringLiteral("text")).toString();
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(u' ');
}

QJsonObject rows(const QString& name)
{
    QString error;
    const QAbstractItemView* view = itemView(name, &error);
    if (!view)
        return failure(error);
    const QAbstractItemModel* model = view->model();
    QJsonArray rows;
    // Counted without a parent index, so for a tree model these are the top-level rows.
    for (int row = 0; row < model->rowCount(); ++row) {
        QJsonArray cells;
        QJsonArray checks;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            cells.append(cellText(view, index));
            const QVariant check = index.data(Qt::CheckStateRole);
            // Null means that the cell has no check box. Otherwise only Qt::Checked gives true, so
            // a partially checked cell reads as false. An entry is added for each column, which
            // keeps "checked" in step with "cells".
            checks.append(check.isValid() ? QJsonValue(check.toInt() == Qt::Checked) : QJsonValue());
        }
        rows.append(QJsonObject { { QStringLiteral("cells"), cells }, { QStringLiteral("checked"), checks } });
    }
    return success({ { QStringLiteral("rows"), rows } });
}

QJsonObject clickCell(const QString& name, int row, int column)
{
    QString error;
    QAbstractItemView* view = itemView(name, &error);
    if (!view)
        return failure(error);
    const QModelIndex index = view->model()->index(row, column);
    // Also catches a command without row or column, since run passes -1 for those.
    if (!index.isValid())
        return failure(QStringLiteral("\"%1\" has no cell %2, %3").arg(name).arg(row).arg(column));
    // Has to precede visualRect, whose result depends on the current scroll position.
    view->scrollTo(index);
    const QRect cell = view->visualRect(index);
    // A cell in a hidden row or column has no area, so there is no point to click.
    if (cell.isEmpty())
        return failure(QStringLiteral("cell %1, %2 of \"%3\" is not shown").arg(row).arg(column).arg(name));
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the view
    // itself.
    later(view->viewport(), [centre = cell.center()](QWidget* viewport) { SyntheticInput::click(viewport, centre); });
    return success();
}

QJsonObject chooseFile(const QString& path)
{
    QList<QFileDialog*> dialogs;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            dialogs.append(dialog);
    }
    // With none open there is nothing to answer, and with several the command does not say which
    // one is meant; the count in the error tells the two apart.
    if (dialogs.size() != 1)
        return failure(QStringLiteral("%1 open file dialogs").arg(dialogs.size()));
    // Also the context object of the timer below, so the plain pointer it captures is not used
    // once the dialog is destroyed.
    QFileDialog* dialog = dialogs.front();
    // The path goes into the name field, as a user types it (selectFile leaves a field that has the focus alone).
    if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        field->setText(path);
    else
        dialog->selectFile(path);
    // Through QDialog's public slot: the file dialog's own accept() checks the choice as its Choose button does.
    QTimer::singleShot(0, dialog, [dialog]() { static_cast<QDialog*>(dialog)->accept(); });
    // Tells that the path was entered and the acceptance queued. A dialog that rejects the path
    // stays open, which a later "windows" command can show.
    return success();
}

QJsonObject menu(const QString& actionName)
{
    // Closed menus are widgets too, so an action is found without its menu being open. The first
    // menu that holds a matching action is used.
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* owner = qobject_cast<QMenu*>(widget);
        if (!owner)
            continue;
        for (QAction* action : owner->actions()) {
            if (action->objectName() != actionName)
                continue;
            if (!action->isEnabled())
                return failure(QStringLiteral("\"%1\" is disabled").arg(actionName));
            // The action is guarded separately from its menu, because showing the menu runs its
            // aboutToShow handlers, and those may delete and rebuild the actions.
            later(owner, [action = QPointer<QAction>(action)](QWidget* target) {
                auto* shown = static_cast<QMenu*>(target);
                // popup() returns at once, where exec() would wait for a choice, so the click can
                // follow. The screen position does not matter, as the click is given in the menu's
                // own coordinates.
                shown->popup(QPoint(0, 0));
                if (action)
                    SyntheticInput::click(shown, shown->actionGeometry(action).center());
            });
            return success();
        }
    }
    return failure(QStringLiteral("no menu has the action \"%1\"").arg(actionName));
}

} // namespace

QJsonObject DriverCommands::run(const QJsonObject& command)
{
    // Missing or mistyped fields read as an empty string or false, so a command without a name
    // ends at the unknown command error below.
    const QString name = command.value(QStringLiteral("command")).toString();
    const QString widget = command.value(QStringLiteral("name")).toString();
    if (name == u"windows")
        return windows();
    if (name == u"find")
        return find(widget);
    if (name == u"click")
        return click(widget);
    if (name == u"type")
        return type(widget, command.value(QStringLiteral("text")).toString(),
            command.value(QStringLiteral("replace")).toBool());
    if (name == u"set")
        return setProperty(
            widget, command.value(QStringLiteral("property")).toString(), command.value(QStringLiteral("value")));
    if (name == u"rows")
        return rows(widget);
    // The default of -1 makes an absent or non-integer index fail; the usual default of 0 would
    // click the first cell.
    if (name == u"clickCell")
        return clickCell(
            widget, command.value(QStringLiteral("row")).toInt(-1), command.value(QStringLiteral("column")).toInt(-1));
    if (name == u"chooseFile")
        return chooseFile(command.value(QStringLiteral("path")).toString());
    if (name == u"menu")
        return menu(command.value(QStringLiteral("action")).toString());
    return failure(QStringLiteral("unknown command \"%1\"").arg(name));
}
