/*
 * Takes pictures of widgets and writes them as PNG files into one folder per language. shot sizes
 * and shows the widget, lets its events run, then grabs either the widget alone or, when framed,
 * the part of the screen its window covers.
 */
#include "ScreenTour.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdio>

ScreenTour::ScreenTour(const QString& outputFolder, const QString& language)
    : m_folder(QDir(outputFolder).filePath(language))
    , m_language(language)
{
    // Creates the language folder itself together with its missing parents; save would not create
    // them.
    m_folder.mkpath(QStringLiteral("."));
}

QString ScreenTour::longNamePath()
{
    // The name is 17 + 224 + 8 = 249 bytes long, just under the 255 bytes Linux allows for one.
    return QStringLiteral("/home/anna/Downloads/quarterly-report-") + QString(224, u'x') + QStringLiteral(".pdf.exe");
}

QPixmap ScreenTour::framedPicture(QWidget* widget)
{
    QWidget* window = widget->window();
    window->move(80, 60);
    window->raise();
    window->activateWindow();
    // The window manager frames and places the window in its own time.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Read only after the wait, since the frame's size is not known before the window manager has
    // added it.
    const QRect frame = window->frameGeometry();
    // Window 0 stands for the whole screen, so whatever covers the window would be in the picture;
    // hence the raise above.
    return window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
}

void ScreenTour::shot(const QString& name, QWidget* widget, QSize size)
{
    // A size hint of 150x300 becomes 200x300, so a widget with a tiny or invalid hint still gives
    // a usable picture.
    widget->resize(size.isEmpty() ? widget->sizeHint().expandedTo(QSize(200, 100)) : size);
    widget->show();
    // Two rounds: layouts settle in the first, deferred updates (timers at 0) paint in the second.
    for (int round = 0; round < 2; ++round)
        QCoreApplication::processEvents();
    const QString file = m_folder.filePath(name + QStringLiteral(".png"));
    if (!(m_framed ? framedPicture(widget) : widget->grab()).save(file))
        std::fprintf(stderr, "screentour: could not write %s\n", qPrintable(file));
    ++m_count;
}
