/*
 * Lays out a flag label and a name label side by side. Both start empty, and the code that makes
 * the row fills them through the accessors.
 */
#include "vpn/screen/VpnDropdownCell.h"

#include <QHBoxLayout>
#include <QLabel>

VpnDropdownCell::VpnDropdownCell(QWidget* parent)
    : QWidget(parent)
    , m_serverFlag(new QLabel(this))
    , m_serverName(new QLabel(this))
{
    setObjectName(QStringLiteral("VpnDropdownCell"));
    m_serverFlag->setObjectName(QStringLiteral("serverFlagLabel"));
    m_serverName->setObjectName(QStringLiteral("serverNameLabel"));
    m_serverName->setTextFormat(Qt::PlainText); // names come from the server
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(8);
    layout->addWidget(m_serverFlag);
    // The stretch gives the name the spare width, so names start at the same place after equally
    // wide flags.
    layout->addWidget(m_serverName, 1);
    // The row is picked by the table underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
