#include "uikit/UiAttributes.h"
#include "uikit/WindowPresets.h"
#include "uikit/alert/AlertDialog.h"
#include "uikit/overlay/MouseEventsBlockingView.h"
#include "uikit/overlay/OverlayView.h"
#include "uikit/window/MovableImage.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window that counts the clicks reaching its own background.
class Window : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The pointer at a screen position (a moving window changes the local one, not this).
void send(QWidget* widget, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
{
    QMouseEvent event(
        type, widget->mapFromGlobal(QPointF(global)), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(OverlayTest, OverlaysTakeEveryClickOverThem)
{
    for (const bool dimming : { true, false }) {
        SCOPED_TRACE(dimming ? "OverlayView" : "MouseEventsBlockingView");
        Window window;
        window.resize(300, 200);
        auto* button = new QPushButton(QStringLiteral("Scan"), &window);
        button->setGeometry(50, 50, 100, 40);
        QWidget* overlay
            = dimming ? static_cast<QWidget*>(new OverlayView(&window)) : new MouseEventsBlockingView(&window);
        overlay->setGeometry(0, 0, 300, 120);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicks(button, &QPushButton::clicked);

        // Through the window, as a real click arrives: the overlay is the widget under the pointer.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 70));
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 70));
        EXPECT_EQ(clicks.count(), 0);
        EXPECT_EQ(window.presses, 0) << "not even the window behind sees it";

        overlay->hide();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 70));
        EXPECT_EQ(clicks.count(), 1);
        overlay->show();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 150));
        EXPECT_EQ(window.presses, 1) << "outside the overlay clicks arrive as usual";
    }
}

TEST(WindowMoverTest, DraggingAMovableImageMovesTheWindow)
{
    QWidget window;
    window.resize(300, 200);
    auto* image = new MovableImage(&window);
    image->setGeometry(10, 10, 100, 100);
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();
    const QPoint at = image->mapToGlobal(QPoint(20, 20));

    send(image, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(image, QEvent::MouseMove, at + QPoint(15, 0), Qt::LeftButton);
    send(image, QEvent::MouseMove, at + QPoint(30, 0), Qt::LeftButton);
    send(image, QEvent::MouseButtonRelease, at + QPoint(30, 0), Qt::NoButton);
    // Where the platform moves windows itself the window manager has it; offscreen the window follows the pointer.
    EXPECT_EQ(window.pos(), start + QPoint(30, 0));

    send(image, QEvent::MouseMove, at + QPoint(70, 0), Qt::NoButton);
    EXPECT_EQ(window.pos(), start + QPoint(30, 0)) << "no button, no move";
}

// A sheet in a window of its own has one size the user cannot change (the window manager then draws no resize handle
// along its bottom edge), and still grows when its contents need more room or its code sizes it afresh.
TEST(SheetSizeTest, ASheetHasOneSizeThatGrowsWithItsContents)
{
    const auto fixed = [](const QWidget& sheet) {
        return sheet.minimumSize() == sheet.maximumSize() && sheet.size() == sheet.minimumSize();
    };
    AlertDialog alert({ QStringLiteral("Error"), QStringLiteral("Reason."), { QStringLiteral("OK") } });
    alert.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alert));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fixed(alert)) << "an alert";

    QDialog sheet;
    auto* layout = new QVBoxLayout(&sheet);
    layout->addWidget(new QLabel(QStringLiteral("One line")));
    UiAttributes::apply(&sheet);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QCoreApplication::processEvents();
    ASSERT_TRUE(fixed(sheet)) << "a sheet from an interface file";
    const QSize before = sheet.size();

    auto* error = new QLabel(QStringLiteral("An error line that appears later and needs room of its own.\nTwo lines."));
    layout->addWidget(error);
    QTest::qWait(50);
    EXPECT_TRUE(fixed(sheet));
    EXPECT_GE(sheet.height(), before.height() + error->sizeHint().height() / 2) << "grown for the new line";
    EXPECT_GE(sheet.width(), error->sizeHint().width());

    WindowPresets::fitSheetToText(&sheet, QSize(900, 700));
    QTest::qWait(50);
    EXPECT_TRUE(fixed(sheet)) << "sized afresh by code, then fixed again";
}
