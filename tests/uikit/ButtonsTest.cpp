/*
 * Loads a form holding the kit's box button and builds bare box and close buttons in code, then
 * checks their colours, size, image and clicks. Pointer entry and exit are imitated by events sent
 * straight to a widget, and colours are compared by theme name, so a changed palette value does
 * not break a check. The disabling cases separate three sources of the disabled state: the box
 * itself, its parent, and the inner button alone.
 */
#include "foundation/LocalString.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/buttons/CloseButton.h"

#include "ui_KitFixture.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct KitFixture
{
    // The order matters: setupUi creates the children and sets their properties, so the whole tree
    // exists when the attributes are applied and before anything shows.
    KitFixture()
    {
        ui.setupUi(&widget);
        UiAttributes::apply(&widget);
        widget.show();
    }
    // The widget owns the children that setupUi creates; ui merely holds pointers to them, so it
    // must not outlive the widget.
    QWidget widget;
    Ui::KitFixture ui;
};

// The name must exist in the theme, because the result is dereferenced without a check.
QColor theme(const char* name)
{
    return *Theme::color(QLatin1String(name));
}

// sendEvent delivers at once, so the caller can read the new look on its next line without running
// the event loop or moving the real pointer.
void hover(QWidget* widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

} // namespace

TEST(BoxButtonTest, InterfaceFileConfiguresTitleAndColours)
{
    KitFixture f;
    BoxButton* box = f.ui.deleteBoxButton;
    EXPECT_EQ(box->titleString(), LocalString::forKey(QStringLiteral("Delete")));
    EXPECT_EQ(box->toolTip(), box->titleString());
    EXPECT_EQ(box->cornerRadius(), 8.0);
    EXPECT_EQ(box->button()->palette().color(QPalette::ButtonText), theme("BtnForeground1"));
    EXPECT_EQ(box->currentFill(), theme("BtnBackground1"));
    hover(box, true);
    EXPECT_EQ(box->currentFill(), theme("AccentRed"));
    hover(box, false);
    EXPECT_EQ(box->currentFill(), theme("BtnBackground1"));
}

TEST(BoxButtonTest, DisablingParksTheClickAndTheLookFollows)
{
    BoxButton box;
    box.setTitleString(QStringLiteral("Restore"));
    box.resize(120, 32);
    box.show();
    QSignalSpy clicks(&box, &BoxButton::clicked);
    ASSERT_TRUE(box.isEnabled()) << "a box nobody configured works";
    EXPECT_EQ(box.currentFill(), theme("BtnBackground1")) << "and looks like it works";

    box.setEnabled(false);
    // Three ways in are tried, since each reaches the button differently: a mouse event, a call to
    // click() and a key.
    QTest::mouseClick(box.button(), Qt::LeftButton);
    box.button()->click();
    QTest::keyClick(box.button(), Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(box.currentFill(), theme("BtnBackground1disabled"));
    EXPECT_EQ(box.button()->palette().color(QPalette::ButtonText), theme("BtnForegroundDisabled"));
    hover(&box, true);
    EXPECT_EQ(box.currentFill(), theme("BtnBackground1disabled")) << "no hover colour while disabled";

    box.setEnabled(true);
    QTest::mouseClick(box.button(), Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    // Without an interface file to set it, the text colour is ForegroundPrimary, not the
    // BtnForeground1 of the form's button.
    EXPECT_EQ(box.button()->palette().color(QPalette::ButtonText), theme("ForegroundPrimary"));
}

TEST(BoxButtonTest, ADisabledParentParksItToo)
{
    QWidget parent;
    auto* box = new BoxButton(&parent);
    QSignalSpy clicks(box, &BoxButton::clicked);
    parent.setEnabled(false);
    EXPECT_EQ(box->currentFill(), theme("BtnBackground1disabled"));
    box->button()->click();
    EXPECT_EQ(clicks.count(), 0);
    parent.setEnabled(true);
    box->button()->click();
    EXPECT_EQ(clicks.count(), 1);
}

TEST(BoxButtonTest, EnablingABoxWhoseButtonWasDisabledOnItsOwnLeavesTheButtonAlone)
{
    BoxButton box;
    QSignalSpy clicks(&box, &BoxButton::clicked);
    box.button()->setEnabled(false);
    box.setEnabled(false);
    box.setEnabled(true);
    // Qt remembers a widget disabled on its own, so enabling its parent again does not enable it.
    box.button()->click();
    EXPECT_EQ(clicks.count(), 0);
}

TEST(CloseButtonTest, KeepsItsSizeAtTheEndOfARowBesideATitle)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Title")));
    auto* button = new CloseButton;
    layout->addWidget(button);
    row.resize(400, 40);
    row.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(button->size(), button->sizeHint());
    // QRect::right() is left plus width minus one, so in a row 400 wide the last pixel is 399. The
    // zero margins above make this exact.
    EXPECT_EQ(button->geometry().right(), row.width() - 1);
}

TEST(CloseButtonTest, ImageSwapsUnderThePointer)
{
    CloseButton button;
    EXPECT_EQ(button.imageName(), QStringLiteral("button_close_idle"));
    hover(&button, true);
    EXPECT_EQ(button.imageName(), QStringLiteral("button_close"));
    hover(&button, false);
    EXPECT_EQ(button.imageName(), QStringLiteral("button_close_idle"));
}
