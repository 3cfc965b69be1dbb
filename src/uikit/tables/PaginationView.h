#pragma once

#include <QList>
#include <QPixmap>
#include <QWidget>

// A view that keeps a list of page pictures for its owner; it draws nothing of its own.
class PaginationView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    QList<QPixmap> images() const { return m_images; }
    void setImages(const QList<QPixmap>& images) { m_images = images; }

private:
    QList<QPixmap> m_images;
};
