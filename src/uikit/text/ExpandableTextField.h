#pragma once

#include <QLabel>

// A wrapping text that asks the layout for the height its text needs at its current width, and asks again after
// every change of text or width.
class ExpandableTextField : public QLabel
{
    Q_OBJECT

public:
    explicit ExpandableTextField(QWidget* parent = nullptr);

    void setText(const QString& text);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};
