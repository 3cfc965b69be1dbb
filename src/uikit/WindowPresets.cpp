/*
 * Gives top-level windows their flags, shadow, size and position. Splash and default windows are
 * placed by the size of their screen, while sheets are sized from their layout and centred over
 * the window of their parent. A sheet's minimum size is the floor for fitting it, so AlertDialog
 * calls widenForTitleBar() before fitSheetToText().
 */
#include "uikit/WindowPresets.h"

#include "uikit/Theme.h"
#include "uikit/window/SheetSize.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace WindowPresets {
namespace {

// Centres by sizes only: the screen's own origin is not added, as the window code always did.
QPoint centredOrigin(const QWidget* window, int shiftX)
{
    const QSize screen = window->screen() ? window->screen()->geometry().size() : QSize(0, 0);
    // A 700 x 600 window on a 1920 x 1080 screen goes to 960 - 350 = 610 and 540 - 300 = 240.
    return QPoint(screen.width() / 2 - window->width() / 2 + shiftX, screen.height() / 2 - window->height() / 2);
}

} // namespace

void setupWindowSplash(QWidget* window)
{
    // Changing the flags hides a window that is already shown, so call this before show().
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    // Sized before it is moved, because the centring reads the window's size.
    window->resize(700, 600);
    window->move(centredOrigin(window, 0));
}

void setupWindowDefault(QWidget* window)
{
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    // No size is set here, so the window needs its final one before the call.
    window->move(centredOrigin(window, -80));
    window->setGraphicsEffect(initHXShadow(window));
}

void setupWindowAlert(QWidget*) { }

QGraphicsDropShadowEffect* initHXShadow(QObject* parent)
{
    auto* shadow = new QGraphicsDropShadowEffect(parent);
    shadow->setBlurRadius(15);
    shadow->setColor(Theme::color(QStringLiteral("Window_Shadow")).value_or(QColor(0, 0, 0, 85)));
    shadow->setOffset(-0.8, 0.8);
    return shadow;
}

void widenForTitleBar(QWidget* window)
{
    // Room beside the title for the window manager's buttons.
    constexpr int kTitleBarButtonsWidth = 160;
    const QString name = QApplication::applicationDisplayName();
    const QString title = window->windowTitle();
    // The window's own font stands in for the title bar's, so the width is an estimate.
    const QString barTitle = title.contains(name) ? title : title + QStringLiteral(" \u2014 ") + name;
    const int titleWidth = window->fontMetrics().horizontalAdvance(barTitle) + kTitleBarButtonsWidth;
    window->setMinimumWidth(qMin(qMax(window->minimumWidth(), titleWidth), window->maximumWidth()));
}

void fitSheetToText(QWidget* sheet, const QSize& limit)
{
    SheetSize::release(sheet);
    // Brings the layout up to date with texts just set, before its size hints are read.
    if (QLayout* layout = sheet->layout())
        layout->activate();
    const QSize least = sheet->minimumSize().expandedTo(sheet->minimumSizeHint());
    // The minimum wins over the limit: with least 400 and hint 620, a limit of 560 gives 560 and a
    // limit of 300 gives 400.
    const int width = qBound(least.width(), sheet->sizeHint().width(), qMax(least.width(), limit.width()));
    // The width is settled first because wrapped text needs more height the narrower it is.
    int height = sheet->hasHeightForWidth() ? sheet->heightForWidth(width) : sheet->sizeHint().height();
    height = qBound(least.height(), height, qMax(least.height(), limit.height()));
    sheet->resize(width, height);
    // A sheet already shown grows about its window's centre, as it opened, not from its corner past the window.
    if (sheet->isVisible())
        centreOnParentWindow(sheet);
}

void centreOnParentWindow(QWidget* sheet)
{
    if (!sheet->isWindow() || !sheet->parentWidget())
        return;
    const QWidget* under = sheet->parentWidget()->window();
    QSize frame = sheet->frameGeometry().size();
    // Not shown yet, the sheet has no frame: it will get one like the window under it.
    if (!sheet->isVisible()) {
        const QRect inner = under->geometry();
        const QRect outer = under->frameGeometry();
        frame = sheet->size().grownBy(QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
            outer.right() - inner.right(), outer.bottom() - inner.bottom()));
    }
    QRect placed(QPoint(), frame);
    placed.moveCenter(under->frameGeometry().center());
    if (const QScreen* screen = sheet->screen()) {
        const QRect area = screen->availableGeometry();
        // right() is the last pixel inside, hence the + 1: in an area from 0 to 1919 a frame 800
        // wide may start at 1120 at most. A frame wider than the area starts at its left edge.
        placed.moveLeft(qBound(area.left(), placed.left(), qMax(area.left(), area.right() - placed.width() + 1)));
        placed.moveTop(qBound(area.top(), placed.top(), qMax(area.top(), area.bottom() - placed.height() + 1)));
    }
    // move() places a window by its frame, which is why the frame was measured above.
    sheet->move(placed.topLeft());
}

} // namespace WindowPresets
