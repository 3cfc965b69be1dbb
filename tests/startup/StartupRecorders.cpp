/*
 * Replaces screens and alerts with recorders, so that a start-up test can check what was created,
 * reported and asked. The factory functions and the download screen share one ScreenRecord and
 * write to it under its mutex, while the test reads it through locked getters. Alerts take a
 * separate path: the installed presenter stores each one and answers at once without showing a
 * dialog.
 */
#include "StartupRecorders.h"

#include "platform/MainQueue.h"
#include "uikit/ScreenFactory.h"

namespace hx::test {

// Nested in ScreenRecord so that it can use the record's private mutex and list. Its shared
// pointer keeps the record alive as long as the screen.
class ScreenRecord::DownloadScreen : public QWidget, public HXAntivirusUpdateProgressProtocol
{
public:
    explicit DownloadScreen(std::shared_ptr<ScreenRecord> record)
        : m_record(std::move(record))
    {
    }

    bool onProgressReportedTotalProgress(long total, const QString& file, long filePercent) override
    {
        std::lock_guard locker(m_record->m_mutex);
        // The thread is noted at the moment of the call, since it cannot be told afterwards.
        m_record->m_progress.push_back({ total, file, filePercent, mainQueue::isMainThread() });
        return true;
    }

private:
    std::shared_ptr<ScreenRecord> m_record;
};

std::shared_ptr<ScreenRecord> ScreenRecord::install()
{
    // The factory functions below hold copies of this pointer, so the record outlives the test's
    // own reference while they stay registered.
    auto record = std::make_shared<ScreenRecord>();
    ScreenFactory::instance().registerScreen(QStringLiteral("AntivirusDefinitionsDownload"),
        QStringLiteral("AntivirusDefinitionsDownloadVC"), [record]() -> QWidget* {
            std::lock_guard locker(record->m_mutex);
            ++record->m_downloadScreens;
            return new DownloadScreen(record);
        });
    ScreenFactory::instance().registerScreen(QStringLiteral("Home"), QStringLiteral("HomeVC"), [record]() {
        std::lock_guard locker(record->m_mutex);
        ++record->m_homeScreens;
        auto* home = new QWidget;
        home->setObjectName(QStringLiteral("home"));
        return home;
    });
    return record;
}

int ScreenRecord::downloadScreens() const
{
    std::lock_guard locker(m_mutex);
    return m_downloadScreens;
}

int ScreenRecord::homeScreens() const
{
    std::lock_guard locker(m_mutex);
    return m_homeScreens;
}

std::vector<ScreenRecord::Progress> ScreenRecord::progress() const
{
    // The list is copied under the lock, so a caller can walk it while further progress arrives.
    std::lock_guard locker(m_mutex);
    return m_progress;
}

RecordingAlertPresenter* RecordingAlertPresenter::install()
{
    auto presenter = std::make_unique<RecordingAlertPresenter>();
    // Taken before the move empties the unique pointer. AlertPresenter owns the object, so the
    // returned pointer is valid just until another presenter is set.
    RecordingAlertPresenter* recorder = presenter.get();
    AlertPresenter::setInstance(std::move(presenter));
    return recorder;
}

int RecordingAlertPresenter::runModal(const Alert& alert)
{
    // Stored before the answer function runs, so that function already finds the current alert in
    // alerts().
    m_alerts.push_back(alert);
    return m_answer ? m_answer(alert) : 0;
}

} // namespace hx::test
