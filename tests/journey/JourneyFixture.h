#pragma once

#include "JourneyWorld.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>

namespace hx::test {

// Bounds for what takes a while: the start-up with its first definitions download, a scan of the home folders, a
// screen's change.
constexpr int kStartupMs = 90000;
constexpr int kScanMs = 60000;
constexpr int kScreenMs = 15000;

// The rows of a table, a line each, for failure messages.
QString joined(const QList<QStringList>& rows);

// A journey through the real program in a world of its own: what its steps share.
class JourneyFixture : public ::testing::Test
{
protected:
    void TearDown() override;

    // The mirror serves the project's own definitions (EICAR and the fixtures) as version 2.
    bool publishProjectDefinitions(QString* error);

    DriverClient& ui() { return m_world.driver(); }
    bool waitForScreen(const QString& name, int timeoutMs = kScreenMs);
    bool waitForText(const QString& name, const QString& fragment, int timeoutMs = kScreenMs);
    bool waitForFile(const QString& path, bool present, int timeoutMs = kScreenMs);
    QStringList quarantined() const;
    // Turns active protection on or off with the dashboard's switch.
    void setProtection(bool on);
    // Starts a quick scan from the scan tab and waits for its results; returns their rows.
    QList<QStringList> quickScan();

    template <typename Fixture> struct Step
    {
        const char* name;
        void (Fixture::*run)();
    };
    // Runs the steps in order, each timed, until one fails fatally.
    template <typename Fixture> void runSteps(Fixture& fixture, std::initializer_list<Step<Fixture>> steps);

    JourneyWorld m_world;

private:
    void reportStep(const char* name, qint64 milliseconds);
};

template <typename Fixture> void JourneyFixture::runSteps(Fixture& fixture, std::initializer_list<Step<Fixture>> steps)
{
    for (const Step<Fixture>& step : steps) {
        SCOPED_TRACE(step.name);
        QElapsedTimer clock;
        clock.start();
        (fixture.*step.run)();
        reportStep(step.name, clock.elapsed());
        if (HasFatalFailure())
            return;
    }
}

} // namespace hx::test
