/*
 * Records what the module asks of its surroundings and drives its start-up for the tests. Each
 * recorded call or progress report also notes whether it came on the main thread, since the module
 * works from several threads. One mutex per object guards its list, and readers get a copy.
 * Start-up is begun on a worker thread, while the calling thread waits for the completion.
 */
#include "ModuleFakes.h"

#include "engine/module/HXAntivirus.h"
#include "platform/MainQueue.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace hx::test {

bool FakeNavigation::navigateToScreenWithID(const QString& screenID, const QVariantMap& userInfo, QObject* caller,
    HXError* error, const HXNavigationCompletionBlock& completion)
{
    HXError failure;
    QObject* screen = navigateToScreenWithID(screenID, userInfo, caller, &failure);
    if (error)
        *error = failure;
    if (completion)
        completion(caller, screen, userInfo, screen ? std::nullopt : std::optional<HXError>(failure));
    // True even for an unknown screen; the failure travels through error and the completion
    // instead.
    return true;
}

QObject* FakeNavigation::navigateToScreenWithID(
    const QString& screenID, const QVariantMap& userInfo, QObject* caller, HXError* error)
{
    {
        // The lock covers only the call list, so screens have to be registered before other
        // threads navigate.
        std::lock_guard lock(m_mutex);
        m_calls.push_back({ screenID, userInfo, caller, mainQueue::isMainThread() });
    }
    QObject* screen = m_screens.value(screenID);
    if (!screen && error)
        *error = HXError { QStringLiteral("test"), 1, QStringLiteral("no such screen"), {} };
    return screen;
}

std::optional<HXNavigationScreen> FakeNavigation::getScreenWithID(const QString&) const
{
    return std::nullopt;
}

std::vector<FakeNavigation::Call> FakeNavigation::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

bool FakeDownloadScreen::onProgressReportedTotalProgress(long total, const QString& file, long filePercent)
{
    std::lock_guard lock(m_mutex);
    m_progress.push_back({ total, file, filePercent, mainQueue::isMainThread() });
    return true;
}

std::vector<FakeDownloadScreen::Progress> FakeDownloadScreen::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

std::vector<qint64> runModuleStartup(HXAntivirus& module, const QVariantMap& parameters)
{
    std::atomic<int> completions { 0 };
    std::atomic<bool> onMainThread { false };
    std::thread([&] {
        EXPECT_TRUE(
            module.initializeWithParameters(parameters, [&](const QVariantMap&, const std::optional<HXError>& error) {
                EXPECT_FALSE(error);
                // Stored before the counter goes up, so a waiter that sees the count also sees
                // this value.
                onMainThread = mainQueue::isMainThread();
                ++completions;
            }));
    }).join();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return completions.load() > 0; }, 60000));
    // The condition never holds, so this just runs for 50 ms and gives a wrongly repeated
    // completion time to be counted.
    TestEnvironment::waitFor([] { return false; }, 50);
    EXPECT_EQ(completions.load(), 1);
    EXPECT_TRUE(onMainThread.load());
    std::vector<qint64> results;
    for (const HXOperation::Pointer& operation : module.operations()) {
        EXPECT_TRUE(operation->isFinished()) << operation->name().toStdString();
        results.push_back(operation->resultCode());
    }
    return results;
}

} // namespace hx::test
