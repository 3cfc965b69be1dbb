#pragma once

#include <QDir>
#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

// Renders widgets and screens to PNG files so that people can look at what the program shows without clicking
// through it. One instance per language; each feature adds its screens in tools/screentour/areas/.
class ScreenTour
{
public:
    ScreenTour(const QString& outputFolder, const QString& language);

    QString language() const { return m_language; }
    // Pictures of the whole window as the screen shows it, window-manager frame and title included (for a real
    // display with a window manager), instead of the widget alone.
    void setFramed(bool framed) { m_framed = framed; }
    // Lays the widget out at the given size (its size hint when empty), shows it, lets pending events run and saves
    // <output>/<language>/<name>.png. The widget stays alive and visible; the caller deletes it.
    void shot(const QString& name, QWidget* widget, QSize size = {});
    int shotCount() const { return m_count; }
    // A sample file's path whose name is about as long as Linux allows (250 bytes), for the screens' long-name shots.
    static QString longNamePath();

private:
    static QPixmap framedPicture(QWidget* widget);

    QDir m_folder;
    QString m_language;
    int m_count = 0;
    bool m_framed = false;
};
