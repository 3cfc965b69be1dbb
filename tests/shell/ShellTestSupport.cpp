/*
 * Replaces the parts of the application that would ask a user, start a browser or do real module
 * work with fakes that record what reached them. A test builds such an object, lets the
 * application run and then reads the record. Several of them change process-wide state in the
 * constructor, namely the alert presenter, HARLIX_RESOURCE_DIR and PATH, and set it again in the
 * destructor, so two objects that change the same thing should not overlap. The alert and event
 * records are guarded by a mutex, as they may be filled on another thread.
 */
#include "ShellTestSupport.h"

#include "foundation/AntivirusScheduleUtils.h"
#include "foundation/AppStorageManager.h"
#include "foundation/ScheduleEntry.h"
#include "shell/HXANavigation.h"
#include "shell/MainWindowVC.h"
#include "uikit/ScreenFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>

#include <thread>

namespace hx::test {

// Owned jointly by the recorder and the presenter it installs, so neither can be left with a
// dangling record.
struct AlertRecorder::State
{
    std::mutex mutex;
    std::vector<AlertPresenter::Alert> alerts;
    int answer = 0;
    std::function<void(const AlertPresenter::Alert&)> hook;
};

namespace {

class RecordingPresenter : public AlertPresenter
{
public:
    explicit RecordingPresenter(std::shared_ptr<AlertRecorder::State> state)
        : m_state(std::move(state))
    {
    }

    int runModal(const Alert& alert) override
    {
        // Hook and answer are copied under the lock and the hook runs after it is released,
        // because a hook that calls back into the recorder would otherwise deadlock. An answer set
        // by the hook therefore counts from the next alert on.
        std::function<void(const Alert&)> hook;
        int answer = 0;
        {
            std::lock_guard locker(m_state->mutex);
            m_state->alerts.push_back(alert);
            hook = m_state->hook;
            answer = m_state->answer;
        }
        if (hook)
            hook(alert);
        return answer;
    }

private:
    std::shared_ptr<AlertRecorder::State> m_state;
};

} // namespace

AlertRecorder::AlertRecorder()
    : m_state(std::make_shared<State>())
{
    AlertPresenter::setInstance(std::make_unique<RecordingPresenter>(m_state));
}

AlertRecorder::~AlertRecorder()
{
    // Installs the message-box presenter whatever was in place before the recorder.
    AlertPresenter::setInstance(std::make_unique<MessageBoxAlertPresenter>());
}

void AlertRecorder::answerWith(int buttonIndex)
{
    std::lock_guard locker(m_state->mutex);
    m_state->answer = buttonIndex;
}

void AlertRecorder::onAlert(std::function<void(const AlertPresenter::Alert&)> hook)
{
    std::lock_guard locker(m_state->mutex);
    m_state->hook = std::move(hook);
}

std::vector<AlertPresenter::Alert> AlertRecorder::alerts() const
{
    std::lock_guard locker(m_state->mutex);
    return m_state->alerts;
}

void EventLog::add(const QString& event)
{
    std::lock_guard locker(m_mutex);
    m_events.append(event);
}

QStringList EventLog::events() const
{
    std::lock_guard locker(m_mutex);
    return m_events;
}

qsizetype EventLog::indexOf(const QString& event) const
{
    // events() takes the lock itself, so locking here as well would deadlock.
    return events().indexOf(event);
}

FakeModule::FakeModule(const QString& name, int delayMs, EventLog* events, std::optional<HXError> error)
    : m_name(name)
    , m_delayMs(delayMs)
    , m_events(events)
    , m_error(std::move(error))
{
}

// Does everything on the calling thread, so the completion has run by the time this returns. A
// configured error goes to the completion only; the return value is true either way.
bool FakeModule::initializeWithParameters(const QVariantMap&, HXModuleCompletionBlock completion)
{
    ++m_initializeCount;
    if (m_events)
        m_events->add(m_name + QStringLiteral(" start"));
    if (onInitialize)
        onInitialize();
    std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
    if (m_events)
        m_events->add(m_name + QStringLiteral(" end"));
    completion({}, m_error);
    return true;
}

bool FakeModule::deinitializeWithCompletionBLock(HXModuleCompletionBlock completion)
{
    completion({}, std::nullopt);
    return true;
}

bool FakeModule::reinitializeWithCompletionBlock(HXModuleCompletionBlock completion)
{
    completion({}, std::nullopt);
    return true;
}

void registerFakeScreen(const QString& storyName, const QString& controllerID)
{
    // Shared so that copies of the factory go on with one count: HomeVC-1, then HomeVC-2.
    // Registering again starts a new count.
    auto made = std::make_shared<int>(0);
    ScreenFactory::instance().registerScreen(storyName, controllerID, [controllerID, made]() {
        auto* screen = new QWidget;
        screen->setObjectName(QStringLiteral("%1-%2").arg(controllerID).arg(++*made));
        return screen;
    });
}

void flushDeletes()
{
    // Deferred deletions are sent explicitly because processEvents alone can leave them pending;
    // the null receiver means every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QuietApp::QuietApp()
{
    setInstance(this);
    setMainWindowController(new MainWindowVC(this));
    m_navigator = new HXANavigation(this);
    m_navigator->setRootWC(mainWindowController());
    m_navigator->setTerminateHandler([this]() { terminate(); });
    setNavigation(m_navigator);
}

// The modules are not started and the completion is not called; only the call is counted and the
// GUI set up.
HXAppProtocol* QuietApp::initializeAppWithParameters(
    const QVariantMap&, std::vector<std::shared_ptr<HXAppModule>>, HXAppCompletionBlock)
{
    ++m_initializeCalls;
    initializeGUI();
    return this;
}

ResourceOverride::ResourceOverride(const QJsonObject& releaseConfig)
    : m_previous(qgetenv("HARLIX_RESOURCE_DIR"))
{
    // The links are made from the folder the variable names now, so it must already point at the
    // built resources.
    const QDir original(QString::fromUtf8(m_previous));
    for (const QString& entry : original.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry != QStringLiteral("ReleaseConfig.json"))
            QFile::link(original.filePath(entry), m_folder.filePath(entry));
    }
    QFile config(m_folder.filePath(QStringLiteral("ReleaseConfig.json")));
    if (config.open(QIODevice::WriteOnly))
        config.write(QJsonDocument(releaseConfig).toJson());
    qputenv("HARLIX_RESOURCE_DIR", m_folder.path().toUtf8());
}

ResourceOverride::~ResourceOverride()
{
    // Runs before m_folder is destroyed, so the variable does not name a removed folder.
    qputenv("HARLIX_RESOURCE_DIR", m_previous);
}

FakeUrlOpener::FakeUrlOpener()
    : m_previousPath(qgetenv("PATH"))
{
    QFile script(m_folder.filePath(QStringLiteral("xdg-open")));
    if (script.open(QIODevice::WriteOnly)) {
        // Appends its first argument as one line to the file "opened" beside the script.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The old PATH stays behind the new folder, as the script itself needs dirname.
    qputenv("PATH", m_folder.path().toUtf8() + ':' + m_previousPath);
}

FakeUrlOpener::~FakeUrlOpener()
{
    qputenv("PATH", m_previousPath);
}

QStringList FakeUrlOpener::openedUrls() const
{
    QFile opened(m_folder.filePath(QStringLiteral("opened")));
    // The file appears with the first link opened, so a missing one means an empty list.
    if (!opened.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(opened.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// After storeScheduleWithRunningScan the result is "7*", "1".
QStringList storedScheduleOrder()
{
    QStringList order;
    for (const QVariant& entry : AppStorageManager::sharedManager().avScheduledScans()) {
        const QVariantMap map = entry.toMap();
        const bool running = map.value(ScheduleEntry::kScanState).toString() == ScheduleEntry::kStateInProgress;
        order.append(map.value(ScheduleEntry::kID).toString() + (running ? QStringLiteral("*") : QString()));
    }
    return order;
}

void storeScheduleWithRunningScan()
{
    QVariantMap running = AntivirusScheduleUtils::defaultInstance().getDefaultSchedulesScanModel();
    // insert replaces the default id and state, leaving the entry's other values as they are.
    running.insert(ScheduleEntry::kID, QStringLiteral("7"));
    running.insert(ScheduleEntry::kScanState, ScheduleEntry::kStateInProgress);
    AppStorageManager::sharedManager().storeAvScheduledScans(
        { running, AntivirusScheduleUtils::defaultInstance().getDefaultSchedulesScanModel() });
}

} // namespace hx::test
