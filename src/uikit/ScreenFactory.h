#pragma once

#include <QHash>
#include <QString>

#include <functional>

class QWidget;

// Makes screens by the names of their interface file and controller. A screen nobody registered is a missing screen.
// Each library with screens registers them once, through its registerScreens() called from the program's main.
class ScreenFactory
{
public:
    using Maker = std::function<QWidget*()>;

    static ScreenFactory& instance();

    void registerScreen(const QString& storyName, const QString& controllerID, Maker maker);
    // Null when no screen of that name is registered.
    QWidget* make(const QString& storyName, const QString& controllerID) const;
    // For hosts (dashboard, hub): the screen, or an empty page named "missingScreen_<controllerID>" when nobody
    // registered it, so a host never crashes on a screen that is not built into this program.
    QWidget* makeOrEmpty(const QString& storyName, const QString& controllerID, QWidget* parent) const;
    bool contains(const QString& storyName, const QString& controllerID) const;

private:
    QHash<QString, Maker> m_makers;
};
