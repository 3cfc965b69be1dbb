/*
 * Centres a single button in a table cell, at its own size; the cell owns the button as its
 * parent.
 */
#include "uikit/tables/EditCellView.h"

#include <QHBoxLayout>
#include <QPushButton>

EditCellView::EditCellView(QWidget* parent)
    : QWidget(parent)
    , m_button(new QPushButton(this))
{
    m_button->setObjectName(QStringLiteral("editPushButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_button, 0, Qt::AlignCenter);
}
