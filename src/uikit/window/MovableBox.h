#pragma once

#include <QFrame>

// A box (frame) by which the user can drag its window, its children's empty areas included (see WindowMover).
class MovableBox : public QFrame
{
    Q_OBJECT

public:
    explicit MovableBox(QWidget* parent = nullptr);
};
