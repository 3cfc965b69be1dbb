#pragma once

#include <QLabel>

// A wrapping text that takes the height its text needs at its current width, after every change of text or width.
class ExpandableTextField : public QLabel
{
    Q_OBJECT

public:
    explicit ExpandableTextField(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitHeight();
};
