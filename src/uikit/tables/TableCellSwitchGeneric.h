#pragma once

#include <QPointer>
#include <QWidget>

#include <variant>

class AvAllowedItem;
class AvHistoryItem;
class QCheckBox;
class TableCellSwitchGeneric;

// Told when the user ticked or unticked a TableCellSwitchGeneric. Implemented by a QObject (the table's data source).
class TableCellSwitchGenericDelegate
{
public:
    virtual ~TableCellSwitchGenericDelegate() = default;
    virtual void tableCellSwitchGenericChange(TableCellSwitchGeneric* cell) = 0;
};

// The check box cell of a table's "Check" column (set it with QTableView::setIndexWidget). A click on the box sets
// uiSelected of the row's item and tells the delegate; it does not select the row. The item must outlive the cell
// (the table deletes its index widgets when its model resets).
class TableCellSwitchGeneric : public QWidget
{
    Q_OBJECT

public:
    explicit TableCellSwitchGeneric(QWidget* parent = nullptr);

    QCheckBox* btnSwitch() const { return m_switch; }
    // The box's state, without telling anyone (the data source calls it with the item's uiSelected).
    void setSelected(bool selected);
    bool isSelected() const;

    void setItem(AvHistoryItem* item) { m_item = item; }
    void setItem(AvAllowedItem* item) { m_item = item; }
    // Another kind of item, or none: a click only mirrors the state and tells the delegate.
    void clearItem() { m_item = std::monostate(); }
    // A QObject that implements TableCellSwitchGenericDelegate; held weakly.
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    // What a click on the box does.
    void clickSwitch(bool on);

private:
    QCheckBox* m_switch = nullptr;
    std::variant<std::monostate, AvHistoryItem*, AvAllowedItem*> m_item;
    QPointer<QObject> m_delegate;
};
