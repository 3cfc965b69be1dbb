#pragma once

#include "screens/shared/TypedPathDialog.h"
#include "uikit/buttons/BoxButton.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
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

// The file dialog that a chooser has open (nullptr when none is).
inline QFileDialog* openFileDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Opens "Type a Path…" of the open file dialog from the keyboard (Ctrl+L), as a user would, and answers it with the
// text and Enter. Answers the typed-path dialog, still open when it refused the path (closed and gone when it took
// it); null when none opened.
inline QPointer<TypedPathDialog> typePath(QFileDialog* dialog, const QString& text)
{
    dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog))
        return nullptr;
    QTest::keyClick(dialog, Qt::Key_L, Qt::ControlModifier);
    auto* typed = dialog->findChild<TypedPathDialog*>();
    if (!typed || !typed->isVisible())
        return nullptr;
    auto* field = typed->findChild<QLineEdit*>(QStringLiteral("pathLineEdit"));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    return typed;
}

} // namespace hx::test
