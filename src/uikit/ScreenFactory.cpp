/*
 * Keeps one maker function per pair of interface file and controller, and runs it anew for each
 * request. Registration has to come before the first request, and a second registration of a pair
 * replaces the first.
 */
#include "uikit/ScreenFactory.h"

#include "platform/Log.h"

#include <QWidget>

namespace {

QString keyOf(const QString& storyName, const QString& controllerID)
{
    // The separator keeps pairs such as "ab" with "c" and "a" with "bc" apart.
    return storyName + u'/' + controllerID;
}

} // namespace

ScreenFactory& ScreenFactory::instance()
{
    static ScreenFactory factory;
    return factory;
}

void ScreenFactory::registerScreen(const QString& storyName, const QString& controllerID, Maker maker)
{
    m_makers.insert(keyOf(storyName, controllerID), std::move(maker));
}

QWidget* ScreenFactory::make(const QString& storyName, const QString& controllerID) const
{
    const auto it = m_makers.constFind(keyOf(storyName, controllerID));
    return it == m_makers.cend() ? nullptr : it.value()();
}

bool ScreenFactory::contains(const QString& storyName, const QString& controllerID) const
{
    return m_makers.contains(keyOf(storyName, controllerID));
}

QWidget* ScreenFactory::makeOrEmpty(const QString& storyName, const QString& controllerID, QWidget* parent) const
{
    QWidget* screen = make(storyName, controllerID);
    if (!screen) {
        hx::console(QStringLiteral("|ScreenFactory| no screen %1 in %2").arg(controllerID, storyName));
        screen = new QWidget;
        screen->setObjectName(QStringLiteral("missingScreen_") + controllerID);
    }
    // setParent() hides the widget, so the host must show it or put it in a layout or stack that
    // does.
    screen->setParent(parent);
    return screen;
}
