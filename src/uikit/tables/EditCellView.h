#pragma once

#include <QWidget>

class QPushButton;

// A table cell holding one button (the Edit column): the table's owner gives the button its title and connects it.
// Set it with QTableView::setIndexWidget.
class EditCellView : public QWidget
{
    Q_OBJECT

public:
    explicit EditCellView(QWidget* parent = nullptr);

    QPushButton* button() const { return m_button; }

private:
    QPushButton* m_button = nullptr;
};
