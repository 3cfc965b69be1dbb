#pragma once

#include <QWidget>

class QLabel;

// A table cell showing one picture in its image view (a label; give it a pixmap). Set it with
// QTableView::setIndexWidget.
class ImageCellView : public QWidget
{
    Q_OBJECT

public:
    explicit ImageCellView(QWidget* parent = nullptr);

    QLabel* imageView() const { return m_imageView; }

private:
    QLabel* m_imageView = nullptr;
};
