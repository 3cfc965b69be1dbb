#pragma once

#include "engine/module/HXAntivirusUpdateProgressProtocol.h"
#include "foundation/HXAppProtocol.h"
#include "foundation/HXNavigation.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <mutex>
#include <vector>

class HXAntivirus;

namespace hx::test {

// A navigator that records what it is asked for and answers the screens it was given.
class FakeNavigation : public HXNavigation
{
public:
    struct Call
    {
        QString screenID;
        QVariantMap userInfo;
        QObject* caller = nullptr;
        bool onMainThread = false;
    };

    bool navigateToScreenWithID(const QString& screenID, const QVariantMap& userInfo, QObject* caller, HXError* error,
        const HXNavigationCompletionBlock& completion) override;
    QObject* navigateToScreenWithID(
        const QString& screenID, const QVariantMap& userInfo, QObject* caller, HXError* error) override;
    std::optional<HXNavigationScreen> getScreenWithID(const QString& screenID) const override;

    void setScreen(const QString& screenID, QObject* screen) { m_screens.insert(screenID, screen); }
    std::vector<Call> calls() const;

private:
    QMap<QString, QObject*> m_screens;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// The application object as the module sees it: only its navigator. Current while it exists.
class FakeApp : public HXAppProtocol
{
public:
    FakeApp() { setCurrent(this); }
    ~FakeApp() override { setCurrent(nullptr); }

    HXAppProtocol* initializeAppWithParameters(
        const QVariantMap&, std::vector<std::shared_ptr<HXAppModule>>, HXAppCompletionBlock) override
    {
        return this;
    }
    HXAppProtocol* deinitializeWithCompletionBLock(HXAppCompletionBlock) override { return this; }
    HXAppProtocol* reinitializeWithCompletionBlock(HXAppCompletionBlock) override { return this; }
    QString appName() const override { return QStringLiteral("test"); }
    HXNavigation* navigation() const override { return const_cast<FakeNavigation*>(&m_navigation); }

    FakeNavigation& fakeNavigation() { return m_navigation; }

private:
    FakeNavigation m_navigation;
};

// The definitions download screen's side of the download progress.
class FakeDownloadScreen : public QObject, public HXAntivirusUpdateProgressProtocol
{
public:
    struct Progress
    {
        long total;
        QString file;
        long filePercent;
        bool onMainThread;
        bool operator==(const Progress&) const = default;
    };

    bool onProgressReportedTotalProgress(long total, const QString& file, long filePercent) override;
    std::vector<Progress> progress() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Progress> m_progress;
};

// Initialises the module from a thread of its own, as the application object does, waits (bounded) for its completion
// on the GUI thread, and answers the result codes of its start-up steps in order.
std::vector<qint64> runModuleStartup(HXAntivirus& module, const QVariantMap& parameters = {});

} // namespace hx::test
