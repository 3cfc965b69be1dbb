#pragma once

#include <QVariantMap>
#include <QWidget>

class QCheckBox;
class TableCellSwitchAV;

// Told when the user ticks or unticks a check cell.
class TableCellSwitchAVDelegate
{
public:
    virtual ~TableCellSwitchAVDelegate() = default;
    // The cell's item is already the edited copy, with "SELECTED" set to the new value.
    virtual void tableCellSwitchAVChangeItem(TableCellSwitchAV* cell) = 0;
};

// The check box cell of the threat, quarantine, schedule and custom-folder tables. It shows the "SELECTED" mark of
// one row (its item) and hands an edited copy of the row to its delegate when clicked; it never selects the row.
// Placed in a table with QAbstractItemView::setIndexWidget().
class TableCellSwitchAV : public QWidget
{
    Q_OBJECT

public:
    explicit TableCellSwitchAV(QWidget* parent = nullptr);

    QCheckBox* btnSwitch() const { return m_btnSwitch; }
    // Not owned; must outlive the cell (a table's data source does).
    void setDelegate(TableCellSwitchAVDelegate* delegate) { m_delegate = delegate; }
    TableCellSwitchAVDelegate* delegate() const { return m_delegate; }
    const QVariantMap& item() const { return m_item; }
    void setItem(const QVariantMap& item) { m_item = item; }
    // Sets the mark without telling anyone.
    void setSelected(bool selected);

    void clickSwitch();

private:
    QCheckBox* m_btnSwitch;
    TableCellSwitchAVDelegate* m_delegate = nullptr;
    QVariantMap m_item;
};
