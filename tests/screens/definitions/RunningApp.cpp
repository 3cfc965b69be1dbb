/*
 * This is the fixture that starts the application against a sandbox of definitions and takes it
 * down again. SetUp() prepares the sandbox, screens and alerts; a test then calls start(), which
 * waits for the start-up callback. The remaining helpers publish sets, write a sample and scan it,
 * so a test can compare what the engine detects before and after an update.
 */
#include "RunningApp.h"

#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/MainQueue.h"
#include "screens/ScreenRegistration.h"
#include "shell/HXANavigation.h"
#include "shell/HXAppAntivirus.h"
#include "shell/MainWindowVC.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"
#include "uikit/AlertPresenter.h"
#include "uikit/ScreenFactory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace hx::test {

namespace {

// A start-up downloads and test-loads a definitions set and initialises the engine: seconds, not minutes.
constexpr int kStartupTimeoutMs = 45000;

class SilentAlerts : public AlertPresenter
{
public:
    // Answering at once keeps a modal alert from blocking a test that has nobody to click it.
    int runModal(const Alert&) override { return 0; }
};

} // namespace

QString text(const char* key)
{
    return LocalString::forKey(QString::fromLatin1(key));
}

void RunningAppTest::SetUp()
{
    QString error;
    ASSERT_TRUE(sandbox.setUp(&error)) << error.toStdString();
    screens::registerScreens();
    // A bare widget serves as the home screen; its object name is what mainWindowContent() returns
    // once it is shown.
    ScreenFactory::instance().registerScreen(QStringLiteral("Home"), QStringLiteral("HomeVC"), []() {
        auto* home = new QWidget;
        home->setObjectName(QStringLiteral("home"));
        return home;
    });
    AlertPresenter::setInstance(std::make_unique<SilentAlerts>());
    // Active protection watches the test's home only; a root test process must not watch every file system.
    engine().setActiveProtectionEventOptions(
        { FileEventSource::Backend::Inotify, 300, { TestEnvironment::home() }, 0 });
}

void RunningAppTest::TearDown()
{
    // Protection and engine are shut down before the application object is deleted. Deleting a
    // null instance does nothing, so a test that never started the application can end here too.
    engine().stopActiveProtection();
    engine().deinitialize();
    delete HXApp::existingInstance();
    AlertPresenter::setInstance(nullptr);
}

void RunningAppTest::addToFirstSet(const QString& name, const QByteArray& content)
{
    sandbox.definitions().writeSource(name, content);
    QString error;
    // The set is published again under number 1, so call this before start() for the first
    // download to include the file.
    ASSERT_TRUE(sandbox.definitions().publish(1, &error)) << error.toStdString();
}

bool RunningAppTest::start()
{
    HXAppAntivirus* app = HXAppAntivirus::instance();
    // The empty handler keeps a request to terminate from ending the test process.
    app->setTerminateHandler([]() {});
    app->initializeAppWithParameters(
        {}, {}, [this](HXAppProtocol*, const QVariantMap&, const std::optional<HXError>&) { ++completions; });
    // The callback counts even when it carries an error, so the engine's state decides whether the
    // start succeeded.
    return TestEnvironment::waitFor([this]() { return completions > 0; }, kStartupTimeoutMs)
        && engine().getIsInitialized();
}

HXANavigation* RunningAppTest::navigator()
{
    return dynamic_cast<HXANavigation*>(HXApp::instance()->navigation());
}

QString RunningAppTest::mainWindowContent()
{
    MainWindowVC* window = HXApp::instance()->mainWindowController();
    return window && window->contentViewController() ? window->contentViewController()->objectName() : QString();
}

QString RunningAppTest::detect(const QString& path)
{
    // The spy has to exist before the scan starts, or an early report would be missed. An empty
    // result means no report arrived, which includes a scan that ran out of time.
    NotificationSpy found(NotificationNames::kAvFoundInfected);
    bool done = false;
    engine().startScanFileAtPath(path, [&done](bool, const QString&, const QString&) { done = true; });
    TestEnvironment::waitFor([&done]() { return done; }, 20000);
    TestEnvironment::waitFor([]() { return false; }, 50); // a report posted from the scan is delivered by now
    return found.count() ? found.last().userInfo.value(QStringLiteral("THREAT_NAME")).toString() : QString();
}

void RunningAppTest::publishSetWithGamma()
{
    DefinitionsSandbox& definitions = sandbox.definitions();
    definitions.writeSource(
        QStringLiteral("harlix-gamma.hdb"), DefinitionsSandbox::hashSignature(QStringLiteral("Gamma")));
    QString error;
    // Number 2 makes the set newer than the first one. Only the mirror changes here; the engine
    // keeps its set until an update runs.
    ASSERT_TRUE(definitions.publish(2, &error)) << error.toStdString();
}

QString RunningAppTest::writeGammaSample()
{
    const QString path = outside.filePath(QStringLiteral("gamma-sample"));
    // The sample is built from the same name, "Gamma", as the signature in publishSetWithGamma(),
    // which is what makes the two match.
    writeFile(path, DefinitionsSandbox::sample(QStringLiteral("Gamma")));
    return path;
}

} // namespace hx::test
