/*
 * Handles a table's keyboard input from an event filter that belongs to the table and is destroyed
 * with it. The filter watches two objects: the table itself for focus and key events, and its
 * viewport for newly added cell widgets. Focus arriving by keyboard leads to selectCurrentRow, and
 * a plain Space to a click on what rowControl finds. Events other than a Space that pressed
 * something go on to their receiver as usual.
 */
#include "uikit/tables/TableKeyboard.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTableView>

void TableKeyboard::install(QTableView* table)
{
    new TableKeyboard(table);
}

TableKeyboard::TableKeyboard(QTableView* table)
    : QObject(table)
    , m_table(table)
{
    table->setTabKeyNavigation(false);
    table->installEventFilter(this);
    // Widgets set with setIndexWidget become children of the viewport, so its ChildAdded events
    // announce each new cell.
    table->viewport()->installEventFilter(this);
    // Cells placed before the table got its look.
    for (QObject* cell : table->viewport()->children())
        keepOutOfTabChain(cell);
}

void TableKeyboard::keepOutOfTabChain(QObject* cell)
{
    auto* widget = qobject_cast<QWidget*>(cell);
    if (!widget)
        return;
    widget->setFocusPolicy(Qt::NoFocus);
    // Reaches only the widgets the cell holds now, so a cell should have its controls before it is
    // placed.
    for (QWidget* inner : widget->findChildren<QWidget*>())
        inner->setFocusPolicy(Qt::NoFocus);
}

QAbstractButton* TableKeyboard::rowControl(const QTableView* table, int row)
{
    const QAbstractItemModel* model = table->model();
    if (!model || row < 0 || row >= model->rowCount())
        return nullptr;
    QList<QAbstractButton*> buttons;
    for (int column = 0; column < model->columnCount(); ++column) {
        QWidget* cell = table->indexWidget(model->index(row, column));
        if (!cell)
            continue;
        QList<QAbstractButton*> inCell = cell->findChildren<QAbstractButton*>();
        if (auto* itself = qobject_cast<QAbstractButton*>(cell))
            inCell.prepend(itself);
        for (QAbstractButton* button : inCell) {
            // Visibility is judged within the cell, so a table that is not on screen gives the
            // same answer.
            if (!button->isVisibleTo(cell) && button != cell)
                continue;
            // The first visible checkable button settles it, even when it is disabled or comes
            // after plain buttons. Otherwise a lone plain button counts, so a row with Edit and
            // Delete gives null.
            if (button->isCheckable())
                return button->isEnabled() ? button : nullptr;
            buttons << button;
        }
    }
    return buttons.size() == 1 && buttons.first()->isEnabled() ? buttons.first() : nullptr;
}

void TableKeyboard::selectCurrentRow()
{
    QItemSelectionModel* selection = m_table->selectionModel();
    const QAbstractItemModel* model = m_table->model();
    if (!selection || !model || model->rowCount() == 0 || selection->hasSelection()
        || m_table->selectionMode() == QAbstractItemView::NoSelection)
        return;
    QModelIndex current = m_table->currentIndex();
    if (!current.isValid())
        current = model->index(0, 0);
    selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TableKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport()) {
        if (event->type() == QEvent::ChildAdded)
            keepOutOfTabChain(static_cast<QChildEvent*>(event)->child());
        return false;
    }
    if (watched != m_table)
        return false;
    if (event->type() == QEvent::FocusIn) {
        // Only a table the user comes to with the keyboard; a click selects what it hits, a returning window nothing.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            selectCurrentRow();
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            // Without a current index the row is -1 and rowControl returns null, so Space goes on
            // to the table.
            if (QAbstractButton* control = rowControl(m_table, m_table->currentIndex().row())) {
                control->click();
                return true;
            }
        }
    }
    return false;
}
