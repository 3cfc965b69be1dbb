#pragma once

#include <QWidget>

// A frame around a table: put the table inside (it is a container in .ui files); the frame draws a 2 px line in the
// theme colour "BorderTable" along the inside of its edges and keeps its content clear of it.
class CustomScrollView : public QWidget
{
    Q_OBJECT

public:
    explicit CustomScrollView(QWidget* parent = nullptr);

    static constexpr int frameWidth() { return 2; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
