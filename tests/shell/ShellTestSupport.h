#pragma once

#include "foundation/HXAppModule.h"
#include "foundation/ThreatWindowInterface.h"
#include "shell/HXApp.h"
#include "uikit/AlertPresenter.h"

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class HXANavigation;

namespace hx::test {

// Answers every alert with the chosen button and records it; installed while it exists.
class AlertRecorder
{
public:
    AlertRecorder();
    ~AlertRecorder();
    AlertRecorder(const AlertRecorder&) = delete;
    AlertRecorder& operator=(const AlertRecorder&) = delete;

    void answerWith(int buttonIndex);
    // Runs inside the alert, before it is answered (on the thread that shows the alert).
    void onAlert(std::function<void(const AlertPresenter::Alert&)> hook);
    std::vector<AlertPresenter::Alert> alerts() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Thread-safe list of events, for checking the order in which things happened on different threads.
class EventLog
{
public:
    void add(const QString& event);
    QStringList events() const;
    // Position of the event, or -1.
    qsizetype indexOf(const QString& event) const;

private:
    mutable std::mutex m_mutex;
    QStringList m_events;
};

// A feature module that takes its time on the operation's thread and then reports success or the given error.
class FakeModule : public HXAppModule
{
public:
    FakeModule(const QString& name, int delayMs, EventLog* events = nullptr, std::optional<HXError> error = {});

    bool initializeWithParameters(const QVariantMap& parameters, HXModuleCompletionBlock completion) override;
    bool deinitializeWithCompletionBLock(HXModuleCompletionBlock completion) override;
    bool reinitializeWithCompletionBlock(HXModuleCompletionBlock completion) override;
    QString moduleName() const override { return m_name; }

    int initializeCount() const { return m_initializeCount.load(); }
    // Runs when initialisation begins, on the module's thread.
    std::function<void()> onInitialize;

private:
    const QString m_name;
    const int m_delayMs;
    EventLog* m_events;
    const std::optional<HXError> m_error;
    std::atomic<int> m_initializeCount { 0 };
};

// A popup screen with the three block properties the navigator fills.
class FakePopup : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariant popupWillCloseBlock MEMBER popupWillCloseBlock)
    Q_PROPERTY(QVariant popupDidCloseBlock MEMBER popupDidCloseBlock)
    Q_PROPERTY(QVariant popupDidExitBlock MEMBER popupDidExitBlock)

public:
    QVariant popupWillCloseBlock;
    QVariant popupDidCloseBlock;
    QVariant popupDidExitBlock;
};

// The floating threat window as the navigator sees it: records what it was given.
class FakeThreatWindow : public QWidget, public ThreatWindowInterface
{
    Q_OBJECT

public:
    void setThreat(const QVariantMap& record) override { given = record; }
    QVariantMap threat() const override { return given; }
    void setSubtitle(const QString& text) override { subtitle = text; }
    void setDetails(const QString& text) override { details = text; }
    void setOthersSummary(const OthersThreatsSummary& given) override
    {
        summary = given;
        ++summaries;
    }

    QVariantMap given;
    QString subtitle;
    QString details;
    std::optional<OthersThreatsSummary> summary;
    int summaries = 0;
};

// Registers a plain screen under the interface-file and controller names; each one made is named
// "<controllerID>-<n>".
void registerFakeScreen(const QString& storyName, const QString& controllerID);

// Runs pending deferred deletions, so QPointers to deleted screens read null.
void flushDeletes();

// The application object, while it exists, whose start-up only sets up the window, the status item and a navigator
// wired like the product's: for the launch, window and quit logic around it, without the network.
class QuietApp : public HXApp
{
    Q_OBJECT

public:
    QuietApp();

    HXAppProtocol* initializeAppWithParameters(const QVariantMap& parameters,
        std::vector<std::shared_ptr<HXAppModule>> modules, HXAppCompletionBlock completion) override;
    HXANavigation* navigator() const { return m_navigator; }
    int initializeCalls() const { return m_initializeCalls; }

private:
    HXANavigation* m_navigator = nullptr;
    int m_initializeCalls = 0;
};

// A copy of the resource folder (links into the built one) whose ReleaseConfig.json holds the given values;
// HARLIX_RESOURCE_DIR points at it while it exists.
class ResourceOverride
{
public:
    explicit ResourceOverride(const QJsonObject& releaseConfig);
    ~ResourceOverride();
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_previous;
};

// A stand-in "xdg-open" first on PATH that records each link it is asked to open, so no browser starts.
class FakeUrlOpener
{
public:
    FakeUrlOpener();
    ~FakeUrlOpener();
    QStringList openedUrls() const;

private:
    QTemporaryDir m_folder;
    QByteArray m_previousPath;
};

// Ids of the scheduled-scan entries in stored order, with "*" after an entry that is marked "IN_PROGRESS".
QStringList storedScheduleOrder();
// Stores the default entry "1" after an entry "7" whose scan is marked running.
void storeScheduleWithRunningScan();

} // namespace hx::test
