#pragma once

#include <QWidget>

// A plain view by which the user can drag its window (see WindowMover).
class MovableWindowView : public QWidget
{
    Q_OBJECT

public:
    explicit MovableWindowView(QWidget* parent = nullptr);
};
