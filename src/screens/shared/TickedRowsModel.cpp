/*
 * Keeps a list of dictionary rows and their "SELECTED" marks in step with the check cells shown
 * for them. Each check cell gets a copy of its row and has the model as its delegate. A click
 * comes back through tableCellSwitchAVChangeItem, which finds the row by its ID, stores the edited
 * copy and then announces the change. Code that sets marks goes through setSelectionForAll, which
 * resets the table, or setTick, which sends no signal.
 */
#include "screens/shared/TickedRowsModel.h"

#include "platform/Log.h"

namespace {

const QString kSelected = QStringLiteral("SELECTED");

} // namespace

TickedRowsModel::TickedRowsModel(QString logName, QString idKey, QStringList columns, QObject* parent)
    : TickedRowsTableModel(std::move(logName), std::move(columns), parent)
    , m_idKey(std::move(idKey))
{
}

bool TickedRowsModel::isTicked(const QVariantMap& row)
{
    // A row without the key counts as unticked, because an invalid QVariant converts to false.
    return row.value(kSelected).toBool();
}

void TickedRowsModel::setDataArray(const QList<QVariantMap>& rows)
{
    beginResetModel();
    m_dataArray = rows;
    endResetModel();
}

QList<QVariantMap> TickedRowsModel::getSelected() const
{
    QList<QVariantMap> ticked;
    for (const QVariantMap& row : m_dataArray) {
        if (isTicked(row))
            ticked.append(row);
    }
    return ticked;
}

void TickedRowsModel::setSelectionForAll(bool selected)
{
    // The edits go to a copy, so the model's rows stay as they were until setDataArray swaps them
    // inside the reset.
    QList<QVariantMap> rows = m_dataArray;
    for (QVariantMap& row : rows)
        row.insert(kSelected, selected);
    setDataArray(rows);
}

void TickedRowsModel::setTick(int row, bool selected)
{
    m_dataArray[row].insert(kSelected, selected);
}

void TickedRowsModel::removeRowsWithIDs(const QStringList& ids)
{
    // Runs from the end so that a removal does not shift rows still to be checked: taking B and C
    // out of A, B, C removes index 2, then 1, and leaves A at 0.
    for (int i = int(m_dataArray.size()) - 1; i >= 0; --i) {
        if (!ids.contains(idOfRow(i)))
            continue;
        beginRemoveRows({}, i, i);
        m_dataArray.removeAt(i);
        endRemoveRows();
    }
}

QString TickedRowsModel::idOfRow(int row) const
{
    return m_dataArray.at(row).value(m_idKey).toString();
}

QWidget* TickedRowsModel::newCheckCell()
{
    auto* cell = new TableCellSwitchAV;
    cell->setDelegate(this);
    return cell;
}

void TickedRowsModel::updateCheckCell(QWidget* widget, int row)
{
    auto* cell = qobject_cast<TableCellSwitchAV*>(widget);
    if (!cell)
        return;
    cell->setItem(m_dataArray.at(row));
    // Set from the same row as the item, so the box and the copy a click will edit agree.
    cell->setSelected(isTicked(m_dataArray.at(row)));
}

QString TickedRowsModel::textAt(int row, const QString& column) const
{
    return cellText(m_dataArray.at(row), column);
}

void TickedRowsModel::tableCellSwitchAVChangeItem(TableCellSwitchAV* cell)
{
    const QVariantMap& item = cell->item();
    hx::console(QStringLiteral("|%1| tableCellSwitchAVChangeItem: %2 setSelected: %3")
                    .arg(logName(), item.value(m_idKey).toString(),
                        isTicked(item) ? QStringLiteral("YES") : QStringLiteral("NO")));
    // The cell holds no row number, so the row is looked up by ID, and the first match is the one
    // replaced. If the row is gone, nothing is stored, yet selectionUpdated and rowTicked still
    // follow.
    for (int row = 0; row < m_dataArray.size(); ++row) {
        if (m_dataArray.at(row).value(m_idKey) != item.value(m_idKey))
            continue;
        // Rows are replaced by edited copies, never changed in place.
        m_dataArray.replace(row, item);
        Q_EMIT dataChanged(index(row, 0), index(row, int(columns().size()) - 1));
        break;
    }
    Q_EMIT selectionUpdated();
    rowTicked();
}

void TickedRowsModel::rowTicked() { }
