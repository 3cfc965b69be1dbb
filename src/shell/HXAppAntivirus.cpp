/*
 * Starts the application object with a navigator and, when the caller passes no modules, the
 * antivirus module. The navigator goes to the base class inside the parameters, and once the base
 * reports completion the home screen is requested before the caller's own completion runs.
 */
#include "shell/HXAppAntivirus.h"

#include "engine/module/HXAntivirus.h"
#include "foundation/HXNavigation.h"
#include "platform/Log.h"
#include "shell/HXANavigation.h"

HXAppAntivirus* HXAppAntivirus::instance()
{
    // An existing instance of another class fails the cast and counts as none.
    if (auto* existing = qobject_cast<HXAppAntivirus*>(HXApp::existingInstance()))
        return existing;
    auto* app = new HXAppAntivirus;
    setInstance(app);
    return app;
}

HXAppProtocol* HXAppAntivirus::initializeAppWithParameters(
    const QVariantMap& parameters, std::vector<std::shared_ptr<HXAppModule>> modules, HXAppCompletionBlock completion)
{
    if (modules.empty())
        modules.push_back(std::make_shared<HXAntivirus>());
    // A repeated call keeps the first navigator.
    if (!m_navigator)
        m_navigator = new HXANavigation(this);
    m_navigator->setTerminateHandler([this]() { terminate(); });
    QVariantMap withNavigator = parameters;
    // Goes into a copy, as the caller's map is const; an entry already under this key is replaced.
    withNavigator.insert(QStringLiteral("kHXAppNavigation"), QVariant::fromValue<QObject*>(m_navigator));
    return HXApp::initializeAppWithParameters(withNavigator, std::move(modules),
        [this, completion](HXAppProtocol* app, const QVariantMap& results, const std::optional<HXError>& error) {
            hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Main"), hx::LogLevel::Default,
                QStringLiteral("[Init] Application did initialize."));
            // Home is requested even when error is set, since the error is only passed on to
            // completion.
            m_navigator->navigateToScreenWithID(ScreenIDs::home, {}, this, nullptr,
                [](QObject*, QObject*, const QVariantMap&, const std::optional<HXError>&) {});
            if (completion)
                completion(app, results, error);
        });
}
