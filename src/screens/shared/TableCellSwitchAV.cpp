/*
 * A table cell with one centred check box that edits its own copy of the row's map. On a click it
 * marks the copy, tells the delegate, which fetches the copy from the cell, and then posts a
 * refresh notification.
 */
#include "screens/shared/TableCellSwitchAV.h"

#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace {

void logGui(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("GUI"), hx::LogLevel::Default, text);
}

} // namespace

TableCellSwitchAV::TableCellSwitchAV(QWidget* parent)
    : QWidget(parent)
    , m_btnSwitch(new QCheckBox(this))
{
    setObjectName(QStringLiteral("tableCellSwitchAV"));
    m_btnSwitch->setObjectName(QStringLiteral("switchCheckBox"));
    // The cell takes no focus and no click of its own, so ticking never moves the table's selection.
    m_btnSwitch->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_btnSwitch, 0, Qt::AlignCenter);
    // Connected to clicked and not to toggled, so setSelected() changes the box without reporting
    // a user action.
    connect(m_btnSwitch, &QCheckBox::clicked, this, &TableCellSwitchAV::clickSwitch);
}

void TableCellSwitchAV::setSelected(bool selected)
{
    m_btnSwitch->setChecked(selected);
}

void TableCellSwitchAV::clickSwitch()
{
    const bool value = m_btnSwitch->checkState() == Qt::Checked;
    logGui(QStringLiteral("|TableCellSwitchAV| clickSwitch. newState: %1")
               .arg(value ? QStringLiteral("YES") : QStringLiteral("NO")));
    if (m_delegate) {
        QVariantMap edited = m_item;
        edited.insert(QStringLiteral("SELECTED"), value);
        // The item has to be updated before the delegate is called, because TickedRowsModel reads
        // the new mark from cell->item().
        m_item = edited;
        m_delegate->tableCellSwitchAVChangeItem(this);
    } else {
        logGui(QStringLiteral("|TableCellSwitchAV| clickSwitch MISSING DELEGATE"));
    }
    // Posted after the delegate has returned, so observers find its rows already changed; it is
    // posted without a delegate too.
    NotificationCenter::defaultCenter().post(NotificationNames::NT_ANTIVIRUS_QUARANTINE_REFRESH);
}
