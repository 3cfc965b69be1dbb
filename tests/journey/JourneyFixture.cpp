/*
 * Turns the driver client and the sandboxed world into the moves that journeys repeat. The waits
 * each hand one condition to DriverClient::waitFor, while setProtection and quickScan click
 * widgets and then wait for what the screen shows. Files and the quarantine are read straight from
 * the disk. Definitions have to be published before the program starts if its first download is to
 * bring them.
 */
#include "JourneyFixture.h"

#include "foundation/AppConfig.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>

#include <iostream>

namespace hx::test {

QString joined(const QList<QStringList>& rows)
{
    QStringList lines;
    for (const QStringList& row : rows)
        lines.append(row.join(QStringLiteral(" | ")));
    return lines.join(u'\n');
}

void JourneyFixture::TearDown()
{
    // Also reached when SetUp() failed, so a program that never started still leaves its
    // diagnostics.
    if (HasFailure())
        std::cerr << "--- the program's output and log ---\n" << m_world.diagnostics().toStdString() << '\n';
}

bool JourneyFixture::publishProjectDefinitions(QString* error)
{
    const QDir sources(QStringLiteral(HX_SOURCE_DIR "/src/scanapi/definitions"));
    for (const QString& name :
        sources.entryList({ QStringLiteral("*.ndb"), QStringLiteral("*.hdb"), QStringLiteral("*.ldb") })) {
        m_world.sandbox().definitions().writeSource(name, readFile(sources.filePath(name)));
    }
    // Version 2 leaves a journey free to publish 3 later as a newer set.
    return m_world.sandbox().definitions().publish(2, error);
}

bool JourneyFixture::waitForScreen(const QString& name, int timeoutMs)
{
    return DriverClient::waitFor([&]() { return ui().isShown(name); }, timeoutMs);
}

bool JourneyFixture::waitForText(const QString& name, const QString& fragment, int timeoutMs)
{
    return DriverClient::waitFor([&]() { return ui().text(name).contains(fragment); }, timeoutMs);
}

bool JourneyFixture::waitForFile(const QString& path, bool present, int timeoutMs)
{
    return DriverClient::waitFor([&]() { return QFileInfo::exists(path) == present; }, timeoutMs);
}

QStringList JourneyFixture::quarantined() const
{
    // Without QDir::Hidden, entryList() would leave out dot files. A missing folder gives an empty
    // list.
    return QDir(AppConfig::avQuarantineURL()).entryList(QDir::Files | QDir::Hidden);
}

void JourneyFixture::setProtection(bool on)
{
    const QString toggle = QStringLiteral("HomeVC/switchActiveProtection");
    // A click toggles, so it is sent only when the switch shows the other state.
    if (ui().widget(toggle).value(QStringLiteral("checked")).toBool() != on) {
        ASSERT_TRUE(ui().click(toggle)) << ui().lastError().toStdString();
    }
    // The new state counts only once the switch is enabled as well.
    ASSERT_TRUE(DriverClient::waitFor(
        [&]() {
            const QJsonObject state = ui().widget(toggle);
            return state.value(QStringLiteral("checked")).toBool() == on
                && state.value(QStringLiteral("enabled")).toBool();
        },
        kScreenMs))
        << "protection never turned " << (on ? "on" : "off");
}

QList<QStringList> JourneyFixture::quickScan()
{
    // ASSERT_ macros need a void function, so a failure is recorded as non-fatal here and the list
    // comes back empty.
    if (!ui().click(QStringLiteral("btnTabMain")) || !ui().click(QStringLiteral("quickScanBoxButton"))) {
        ADD_FAILURE() << ui().lastError().toStdString();
        return {};
    }
    if (!waitForScreen(QStringLiteral("AntivirusResultsVC"), kScanMs)) {
        ADD_FAILURE() << "the quick scan never showed its results";
        return {};
    }
    return ui().rows(QStringLiteral("AntivirusResultsVC/threatsTableView"));
}

void JourneyFixture::reportStep(const char* name, qint64 milliseconds)
{
    std::cout << "[journey] " << name << ": " << milliseconds << " ms\n";
}

} // namespace hx::test
