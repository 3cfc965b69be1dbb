/*
 * Keeps one process-wide table of screen makers and runs the matching maker anew on each make
 * call.
 */
#include "shell/ScreenFactory.h"

namespace {

QString keyOf(const QString& storyName, const QString& controllerID)
{
    // "Home" and "HomeVC" give the key "Home/HomeVC".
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
    // Registering the same pair again replaces the earlier maker.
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
