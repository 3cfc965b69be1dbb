#include "ScreenTour.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

ScreenTour::ScreenTour(const QString& outputFolder, const QString& language)
    : m_folder(QDir(outputFolder).filePath(language))
    , m_language(language)
{
    m_folder.mkpath(QStringLiteral("."));
}

void ScreenTour::shot(const QString& name, QWidget* widget, QSize size)
{
    widget->resize(size.isEmpty() ? widget->sizeHint().expandedTo(QSize(200, 100)) : size);
    widget->show();
    // Two rounds: layouts settle in the first, deferred updates (timers at 0) paint in the second.
    for (int round = 0; round < 2; ++round)
        QCoreApplication::processEvents();
    const QString file = m_folder.filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(file))
        std::fprintf(stderr, "screentour: could not write %s\n", qPrintable(file));
    ++m_count;
}
