/*
 * Puts a check box in a table cell and carries a click to the row's item and then to the delegate.
 * The item is a plain pointer this cell does not own.
 */
#include "uikit/tables/TableCellSwitchGeneric.h"

#include "engine/allowed/AvAllowedItem.h"
#include "engine/history/AvHistoryItem.h"
#include "platform/Log.h"

#include <QCheckBox>
#include <QHBoxLayout>

TableCellSwitchGeneric::TableCellSwitchGeneric(QWidget* parent)
    : QWidget(parent)
    , m_switch(new QCheckBox(this))
{
    m_switch->setObjectName(QStringLiteral("switchCheckBox"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_switch, 0, Qt::AlignCenter);
    // The box takes the press, so the table never sees it and the row's selection stays as it was.
    connect(m_switch, &QCheckBox::clicked, this, &TableCellSwitchGeneric::clickSwitch);
}

void TableCellSwitchGeneric::setSelected(bool selected)
{
    // Changing the box from code does not emit clicked, so neither the item nor the delegate hears
    // of it.
    m_switch->setChecked(selected);
}

bool TableCellSwitchGeneric::isSelected() const
{
    return m_switch->isChecked();
}

void TableCellSwitchGeneric::clickSwitch(bool on)
{
    hx::console(QStringLiteral("|TableCellSwitchGeneric| clickSwitch. newState: %1").arg(on ? "YES" : "NO"));
    // After a real click the box already has this state; the line matters when the method is
    // called directly.
    m_switch->setChecked(on);
    // The item is updated before the delegate is told, so the delegate finds the new state in it.
    // A null item is skipped.
    if (auto* history = std::get_if<AvHistoryItem*>(&m_item); history && *history)
        (*history)->uiSelected = on;
    else if (auto* allowed = std::get_if<AvAllowedItem*>(&m_item); allowed && *allowed)
        (*allowed)->uiSelected = on;
    // The weak pointer is null once the delegate is destroyed; the cast then fails too, and the
    // click is only logged.
    if (auto* delegate = dynamic_cast<TableCellSwitchGenericDelegate*>(m_delegate.data()))
        delegate->tableCellSwitchGenericChange(this);
    else
        hx::console(QStringLiteral("|TableCellSwitchGeneric| clickSwitch MISSING DELEGATE"));
}
