/*
 * Fills a table cell with one label that centres its picture, inside a margin of 2 pixels.
 */
#include "uikit/tables/ImageCellView.h"

#include <QHBoxLayout>
#include <QLabel>

ImageCellView::ImageCellView(QWidget* parent)
    : QWidget(parent)
    , m_imageView(new QLabel(this))
{
    m_imageView->setObjectName(QStringLiteral("imageLabel"));
    m_imageView->setAlignment(Qt::AlignCenter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_imageView);
}
