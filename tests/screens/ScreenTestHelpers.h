#pragma once

#include "uikit/buttons/BoxButton.h"

#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace hx::test {

// A named child of a screen or sheet (nullptr when the form has none by that name).
template <typename T> T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

// A user's click on a box button: through its inner button, so the real signal path runs.
inline void click(BoxButton* button)
{
    QTest::mouseClick(button->button(), Qt::LeftButton);
}

} // namespace hx::test
