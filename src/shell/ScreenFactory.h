#pragma once

#include <QHash>
#include <QString>

#include <functional>

class QWidget;

// Makes screens by the names of their interface file and controller. A screen nobody registered is a missing screen.
class ScreenFactory
{
public:
    using Maker = std::function<QWidget*()>;

    static ScreenFactory& instance();

    void registerScreen(const QString& storyName, const QString& controllerID, Maker maker);
    // Null when no screen of that name is registered.
    QWidget* make(const QString& storyName, const QString& controllerID) const;
    bool contains(const QString& storyName, const QString& controllerID) const;

private:
    QHash<QString, Maker> m_makers;
};
