/*
 * Pins what the shared settings store answers when values are absent, edited, removed, reloaded,
 * damaged or written from several threads. The tests go through store(), while the values rest in
 * the file behind UserDefaults. To prove that something was saved, a test writes it, calls
 * UserDefaults::resetStandard() so that the next read comes from the file, and reads again. The
 * damage tests alter the file between the write and the reset, so that order must be kept.
 */
#include "foundation/AppStorageManager.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/LabelConfigModel.h"
#include "platform/UserDefaults.h"
#include "support/DamagedSettings.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

namespace {

AppStorageManager& store()
{
    return AppStorageManager::sharedManager();
}

// Holds three fields, enough for the list rules, which go by ID and clear SELECTED. Passing true
// for selected lets a test see that the flag is dropped.
QVariantMap entry(const QString& id, bool selected = false)
{
    return { { QStringLiteral("ID"), id }, { QStringLiteral("TYPE"), QStringLiteral("Quick") },
        { QStringLiteral("SELECTED"), selected } };
}

// An empty quarantinedPath leaves the key out instead of storing an empty text, so a test can ask
// with contains() whether a record has a copy.
QVariantMap quarantineRecord(const QString& filePath, const QString& quarantinedPath)
{
    QVariantMap record { { QStringLiteral("FILE_PATH"), filePath } };
    if (!quarantinedPath.isEmpty())
        record.insert(QStringLiteral("QURANTINED_FILE_PATH"), quarantinedPath);
    return record;
}

} // namespace

TEST(AppStorageManagerTest, AbsentValuesOnAFreshStore)
{
    EXPECT_TRUE(store().getAutostart());
    EXPECT_EQ(store().getAvDefinitionAutoupdatePeriodDaysHours(), 12);
    // No stored value reads as 0 days here, while the first-run defaults store 30, so the two
    // states can be told apart.
    EXPECT_EQ(store().getAvQuarantineAutoremoveDays(), 0);
    EXPECT_TRUE(store().qurantinedThreats().isEmpty());
    EXPECT_TRUE(store().avScheduledScans().isEmpty());
    EXPECT_FALSE(store().getScheduledScan().has_value());
    EXPECT_FALSE(store().notFirstRun());
    EXPECT_EQ(store().getVPNStatus(), 0);
    // isNull() is stricter than isEmpty(): it holds for a text that was not set, but not for one
    // stored as empty.
    EXPECT_TRUE(store().appLanguageCode().isNull());
    EXPECT_EQ(store().getLastScanDocumentsFormated(), QStringLiteral("Never"));
    EXPECT_EQ(store().documentScannerPatterns().size(), 4);
    EXPECT_TRUE(store().getVpnCredentials().username.isNull());
}

TEST(AppStorageManagerTest, UpdatePeriodReadsWholeHoursWithTwelveBelowOne)
{
    const struct
    {
        double stored;
        int expected;
    } cases[] = { { 0.5, 12 }, { 0.0, 12 }, { -3.0, 12 }, { 1.0, 1 }, { 6.9, 6 }, { 24.0, 24 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written directly to UserDefaults, so the fractions and the negative number reach the
        // getter whatever the store's own setter would do with them.
        UserDefaults::standard().setValue(DefaultsKeys::AvDefinitionAutoupdatePeriodHours, c.stored);
        EXPECT_EQ(store().getAvDefinitionAutoupdatePeriodDaysHours(), c.expected);
    }
}

TEST(AppStorageManagerTest, ScheduleListNeverPersistsSelectionAndKeepsTheFirstOfEachID)
{
    store().storeAvScheduledScans({ entry(QStringLiteral("A"), true), entry(QStringLiteral("B"), true) });
    for (const QVariant& stored : store().avScheduledScans())
        EXPECT_FALSE(stored.toMap().value(QStringLiteral("SELECTED")).toBool());

    QVariantMap replacement = entry(QStringLiteral("A"));
    replacement.insert(QStringLiteral("TYPE"), QStringLiteral("Deep"));
    // Storing under an ID already in the list changes nothing: A stays Quick and the count stays
    // 2. A caller that wants to change an entry cannot do it by storing it again; the old one has
    // to be removed first.
    store().storeAvScheduledScan(replacement);
    ASSERT_EQ(store().avScheduledScans().size(), 2);
    EXPECT_EQ(store().avScheduledScanByID(QStringLiteral("A"))->value(QStringLiteral("TYPE")).toString(),
        QStringLiteral("Quick"));

    // A single added entry takes another route than the whole list above, so the clearing of
    // SELECTED is checked here as well.
    store().storeAvScheduledScan(entry(QStringLiteral("C"), true));
    EXPECT_EQ(store().avScheduledScans().size(), 3);
    EXPECT_FALSE(store().avScheduledScanByID(QStringLiteral("C"))->value(QStringLiteral("SELECTED")).toBool());

    store().removeAvScheduledScanByID(QStringLiteral("A"));
    EXPECT_FALSE(store().avScheduledScanByID(QStringLiteral("A")).has_value());
    EXPECT_EQ(store().avScheduledScans().size(), 2);
}

TEST(AppStorageManagerTest, FirstRunDefaultsTwiceGiveOneDefaultEntry)
{
    store().setDefaultSettings();
    store().setDefaultSettings();
    const QVariantList entries = store().avScheduledScans();
    ASSERT_EQ(entries.size(), 1);
    // This local hides the entry() helper for the rest of the test.
    const QVariantMap entry = entries.first().toMap();
    EXPECT_EQ(entry.value(QStringLiteral("ID")).toString(), QStringLiteral("1"));
    EXPECT_EQ(entry.value(QStringLiteral("TYPE")).toString(), QStringLiteral("Deep"));
    EXPECT_EQ(entry.value(QStringLiteral("TIME")).toDouble(), 23220000.0);
    EXPECT_EQ(entry.value(QStringLiteral("TIME")).typeId(), QMetaType::Double);
    EXPECT_EQ(entry.value(QStringLiteral("DAYS")).toString(), QStringLiteral("Monday"));
    EXPECT_TRUE(entry.value(QStringLiteral("STATUS")).toBool());
    EXPECT_FALSE(entry.contains(QStringLiteral("SCAN_STATE")));

    EXPECT_TRUE(store().getAntivirusActiveProtectionEnabled());
    EXPECT_EQ(store().getAvQuarantineAutoremoveDays(), 30);
    EXPECT_EQ(store().getAvDefinitionAutoupdatePeriodDaysHours(), 12);
    EXPECT_FALSE(store().avDefinitionsAutoupdate());
    EXPECT_TRUE(store().getAutostart());
    EXPECT_FALSE(store().appExitOnClose());
    EXPECT_TRUE(store().loginItemRegistrationPending());
    EXPECT_TRUE(store().documentScannerShowCustomPatterns());
}

TEST(AppStorageManagerTest, QuarantineLookupPrefersTheQuarantinedName)
{
    store().storeQurantinedThreats({
        quarantineRecord(QStringLiteral("/home/u/a.txt"), QStringLiteral("/q/b.bin")),
        quarantineRecord(QStringLiteral("/home/u/b.bin"), QStringLiteral("/q/c.bin")),
        quarantineRecord(QStringLiteral("/home/u/plain.txt"), QString()),
    });
    EXPECT_EQ(store().qurantinedThreatByName(QStringLiteral("a.txt"))->value(QStringLiteral("FILE_PATH")).toString(),
        QStringLiteral("/home/u/a.txt"));
    // "b.bin" is the quarantined name of the first record and the original name of the second: the quarantined
    // file is the one that exists under that name in the quarantine folder.
    EXPECT_EQ(store().qurantinedThreatByName(QStringLiteral("b.bin"))->value(QStringLiteral("FILE_PATH")).toString(),
        QStringLiteral("/home/u/a.txt"));
    // A record without a quarantined path is still found, by the file name of its original path.
    EXPECT_TRUE(store().qurantinedThreatByName(QStringLiteral("plain.txt")).has_value());
    EXPECT_FALSE(store().qurantinedThreatByName(QStringLiteral("none")).has_value());

    // c.bin is the quarantined name of the second record, but no record has it as its original
    // name, so nothing goes. Next, a.txt takes out the first record, and the full path /q/c.bin
    // takes out the second. What stays is plain.txt, recognised by its missing quarantined path.
    store().removeQurantinedThreatsByName(QStringLiteral("c.bin"));
    EXPECT_EQ(store().qurantinedThreats().size(), 3) << "removal by name looks at the original name only";
    store().removeQurantinedThreatsByName(QStringLiteral("a.txt"));
    EXPECT_EQ(store().qurantinedThreats().size(), 2);
    store().removeQurantinedThreatsByQuarantinedFilepath(QStringLiteral("/q/c.bin"));
    ASSERT_EQ(store().qurantinedThreats().size(), 1);
    EXPECT_FALSE(store().qurantinedThreats().first().toMap().contains(QStringLiteral("QURANTINED_FILE_PATH")));
}

TEST(AppStorageManagerTest, RemovalsKeepWhatTheyMust)
{
    store().storeDeviceUUID(QStringLiteral("DEVICE"));
    store().storeVirtualCountryCode(QStringLiteral("DE"));
    store().storeVirtualCountry(QStringLiteral("Germany"));
    store().storeRealIp(QStringLiteral("1.2.3.4"));
    store().storeNotFirstRun(true);
    store().storeAppLanguageCode(QStringLiteral("de"));
    store().storeQurantinedThreats({ quarantineRecord(QStringLiteral("/a"), QStringLiteral("/q/a")) });
    store().storeLastAntivirusDefintionsUpdate();
    store().setAntivirusLastIgnoredPath(QStringLiteral("/ignored"));
    LabelConfigModel model;
    model.linkSupport = QStringLiteral("https://support");
    ASSERT_TRUE(model.storeSharedInstance());

    // Set up after the values are stored, so the capture covers the removals and not the
    // preparation.
    hx::test::LogCapture log;
    // The three removals run from the narrowest to the widest. This one drops the country name and
    // the real IP but keeps the country code; removeData() then clears the user's data and the
    // label config but keeps the device ID and the language.
    store().removeCache();
    EXPECT_EQ(store().getVirtualCountryCode(), QStringLiteral("DE"));
    EXPECT_TRUE(store().getVirtualCountry().isNull());
    EXPECT_TRUE(store().getRealIp().isNull());

    store().removeData();
    EXPECT_FALSE(store().notFirstRun());
    EXPECT_TRUE(store().qurantinedThreats().isEmpty());
    // 0.0 stands for no recorded update, since the call above had stored a time.
    EXPECT_EQ(store().getLastAntivirusDefintionsUpdate(), 0.0);
    EXPECT_TRUE(store().antivirusLastIgnoredPath().isNull());
    EXPECT_FALSE(LabelConfigModel::sharedInstance().has_value());
    EXPECT_EQ(store().deviceUUID(), QStringLiteral("DEVICE"));
    EXPECT_EQ(store().appLanguageCode(), QStringLiteral("de"));
    EXPECT_TRUE(log.contains(QStringLiteral("-[AppStorageManager removeCache]")));
    EXPECT_TRUE(log.contains(QStringLiteral("-[AppStorageManager removeData]")));

    // Has to come last, because it also takes the device ID that the checks above still need.
    store()._removeAllIncludingDeviceID();
    EXPECT_TRUE(store().deviceUUID().isNull());
}

TEST(AppStorageManagerTest, ValuesSurviveAReopenedStore)
{
    store().storeVPNStatus(3);
    store().storeAvQuarantineAutoremoveDays(7);
    store().storeAvScheduledScan(entry(QStringLiteral("X")));
    // Drops the loaded settings, so the reads below come from the file. Nothing here asks for a
    // save, which means each store call must have its value written by the time of the reset.
    UserDefaults::resetStandard();
    EXPECT_EQ(store().getVPNStatus(), 3);
    EXPECT_EQ(store().getAvQuarantineAutoremoveDays(), 7);
    EXPECT_TRUE(store().avScheduledScanByID(QStringLiteral("X")).has_value());
}

TEST(AppStorageManagerTest, GarbageSettingsFileGivesDefaultsAndIsKept)
{
    const QString path = UserDefaults::standardFilePath();
    // Opening a file for writing does not create its folder, and a fresh test home may not have it
    // yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG garbage");
    file.close();
    UserDefaults::resetStandard();

    EXPECT_TRUE(store().getAutostart());
    // An unreadable file must not block later writes, and this write must not cost the user the
    // old content: the checks below look for it in a separate copy beside the new file.
    store().storeNotFirstRun(true);
    EXPECT_TRUE(store().notFirstRun());
    // The end of the copy's name varies, hence the wildcard. Exactly one is expected, although the
    // store was both read and written after the damage.
    const QStringList aside
        = QDir(QFileInfo(path).absolutePath()).entryList({ QStringLiteral("defaults.json.corrupt-*") });
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).absolutePath() + u'/' + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("\x89PNG garbage"));
}

namespace {

// What a user had set before a disk fault or a hand edit: a value of each kind the store keeps. Returns the keys.
QStringList storeUserSettings()
{
    using namespace DefaultsKeys;
    // Several values differ on purpose from the first-run defaults: protection and autostart are
    // off instead of on, 7 days stand against 30, and 6 hours against 12. If the defaults were
    // written over them, the comparison would show it.
    store().storeNotFirstRun(true);
    store().storeAntivirusActiveProtectionEnabled(false);
    store().storeAutoscan(true);
    store().storeAutostart(false);
    store().storeAppLanguageCode(QStringLiteral("de"));
    store().storeAvQuarantineAutoremoveDays(7);
    store().storeAvDefinitionAutoupdatePeriodHours(6);
    store().storeScanType(2);
    store().storeLastAntivirusDefintionsUpdate();
    store().storeBlockedDomains({ { QStringLiteral("ads.example"), true } });
    store().storeAvScheduledScans({ QVariantMap { { QStringLiteral("ID"), QStringLiteral("1") },
        { QStringLiteral("TYPE"), QStringLiteral("Deep") }, { QStringLiteral("TIME"), 23220000 },
        { QStringLiteral("DAYS"), QStringLiteral("Monday") }, { QStringLiteral("STATUS"), true },
        { QStringLiteral("CUSTOM_PATHS"), QStringList() } } });
    store().storeQurantinedThreats({ quarantineRecord(QStringLiteral("/home/u/a.com"), QStringLiteral("/q/a.com")),
        quarantineRecord(QStringLiteral("/home/u/b.com"), QStringLiteral("/q/b.com")) });
    store().addQuarantinePendingMove({ { QStringLiteral("MOVE"), QStringLiteral("Quarantine") },
        { QStringLiteral("RECORD"), quarantineRecord(QStringLiteral("/home/u/c.com"), QStringLiteral("/q/c.com")) } });
    // Goes around LabelConfigModel, since what counts here is that the value is of the data kind,
    // not that it can be decoded.
    UserDefaults::standard().setValue(labelconfig, QByteArray("archive"));
    // Must name the key of each value stored above. A setting missing from this list would be
    // stored but not compared by the caller.
    return { NotFirstRun, AntivirusActiveProtection, Autoscan, RUN_AT_STARTUP, LanguageCode, AvQuarantineAutoremoveDays,
        AvDefinitionAutoupdatePeriodHours, ScanType, AvLastDefinitionsUpdate, BlockedDomains, AntivirusScheduledScans,
        QuarantinedThreats, QuarantinePendingMoves, labelconfig };
}

} // namespace

// A value of the wrong kind for its key (a number, a text, a list, a map, a date or data where another is kept) is
// dropped alone at the next start: every other setting stays, the first-run defaults never write over them, and
// active protection stays as the user left it.
TEST(AppStorageManagerTest, AWronglyTypedValueIsDroppedAloneAtTheNextStart)
{
    // raw is the JSON put in place of the key's value. Plain JSON stands for itself, while a map
    // with one type name as its key carries a typed value. So {"int": "4"} is a sound number where
    // LanguageCode wants a text, while {"real": "thirty"} has the right kind of tag with content
    // that is no number. Near misses count as wrong too: "30" is not a number, and an int of 1 is
    // not a boolean.
    const struct
    {
        const char* key;
        QByteArray raw;
    } cases[] = {
        { "Autoscan", "5" },
        { "Autoscan", "\"yes\"" },
        { "Autoscan", "{\"date\": 1700000000}" },
        { "AvQuarantineAutoremoveDays", "{\"real\": \"thirty\"}" },
        { "AvQuarantineAutoremoveDays", "\"30\"" },
        { "AvQuarantineAutoremoveDays", "true" },
        { "LanguageCode", "{\"int\": \"4\"}" },
        { "LanguageCode", "[\"de\"]" },
        { "LanguageCode", "{\"data\": \"ZGU=\"}" },
        { "NotFirstRun", "\"YES\"" },
        { "NotFirstRun", "{\"int\": \"1\"}" },
        { "AntivirusActiveProtection", "\"NO\"" },
        { "RUN_AT_STARTUP", "{\"dict\": {}}" },
        { "ScanType", "\"Deep\"" },
        { "AvLastDefinitionsUpdate", "{\"date\": 1700000000}" },
        { "BlockedDomains", "[\"ads.example\"]" },
        { "AntivirusScheduledScans", "\"Monday\"" },
        { "QuarantinedThreats", "{\"dict\": {}}" },
        { "QuarantinePendingMoves", "[\"junk\", 5, {\"dict\": {\"MOVE\": 3}}]" },
        { "labelconfig", "\"archive\"" },
    };
    for (const auto& [key, raw] : cases) {
        SCOPED_TRACE(std::string(key) + " = " + raw.toStdString());
        // Each case needs a fresh home: the last check wants exactly one copy set aside, and one
        // left by the case before would make it two.
        hx::test::TestEnvironment::reset();
        const QStringList keys = storeUserSettings();
        UserDefaults::resetStandard(); // the values as the file gives them back
        // Taken after the reload, so both sides of the later comparison have been through the
        // file, and a change of type caused by saving alone does not count as a loss.
        QVariantMap before;
        for (const QString& stored : keys)
            before.insert(stored, UserDefaults::standard().value(stored));
        ASSERT_TRUE(hx::test::damageSetting(UserDefaults::standardFilePath(), QString::fromLatin1(key), raw));

        // In place before the reset, so that complaints logged while the damaged file is read are
        // caught.
        hx::test::LogCapture log;
        UserDefaults::resetStandard();
        // Must hold even where NotFirstRun itself is the damaged key. Its raw value then no longer
        // equals the stored true, as checked below, yet the store still has to answer true, or the
        // first-run defaults would replace the user's settings.
        EXPECT_TRUE(store().notFirstRun()) << "a start after this is no first run";
        for (const QString& stored : keys) {
            if (stored == QLatin1String(key))
                continue;
            // Compares the raw values instead of getter results, so a default filled in by a
            // getter cannot hide a loss, and a list or record that lost one field shows as well.
            EXPECT_EQ(UserDefaults::standard().value(stored), before.value(stored)) << stored.toStdString();
        }
        // Asks for a different value, not for an absent one, which leaves room for a list that
        // stays with its bad elements taken out, as the quarantine records in the next test do.
        EXPECT_NE(UserDefaults::standard().value(QString::fromLatin1(key)), before.value(QString::fromLatin1(key)));
        // The closing quote is left out on purpose: for a list the logged place can go on after
        // the key, as in "QuarantinedThreats[1]".
        EXPECT_TRUE(log.contains(QStringLiteral("\"%1").arg(QLatin1String(key))));
        // Also covers the case that damages AntivirusActiveProtection itself: the user had
        // switched it off, and losing the value must not switch it on.
        EXPECT_FALSE(store().getAntivirusActiveProtectionEnabled());
        EXPECT_EQ(QDir(QFileInfo(UserDefaults::standardFilePath()).absolutePath())
                      .entryList({ QStringLiteral("defaults.json.corrupt-*") })
                      .size(),
            1);
    }
}

// One damaged quarantine record goes alone (its copy is then one without a record); a record keeps every field that
// reads and loses only one of the wrong kind, unless the field names its file or its copy.
TEST(AppStorageManagerTest, ADamagedQuarantineRecordGoesAlone)
{
    store().storeAntivirusActiveProtectionEnabled(true);
    // Six elements, counted from 0. Element 1 has a number as its file path and element 4 a list
    // as its copy path, so both go whole, and element 3 is no record at all. Element 2 has a text
    // as its TIMESTAMP, which names no file, so it loses that field alone. Elements 0, 2 and 5
    // remain, in their old order.
    ASSERT_TRUE(hx::test::damageSetting(UserDefaults::standardFilePath(), DefaultsKeys::QuarantinedThreats,
        R"([{"dict": {"FILE_PATH": "/home/u/a.com", "QURANTINED_FILE_PATH": "/q/a.com"}},
            {"dict": {"FILE_PATH": {"int": "5"}, "QURANTINED_FILE_PATH": "/q/b.com"}},
            {"dict": {"FILE_PATH": "/home/u/c.com", "QURANTINED_FILE_PATH": "/q/c.com", "TIMESTAMP": "yesterday",
                      "FILE_MODE": {"int": "420"}}},
            "junk",
            {"dict": {"FILE_PATH": "/home/u/e.com", "QURANTINED_FILE_PATH": ["/q/e.com"]}},
            {"dict": {"FILE_PATH": "/home/u/f.com", "QURANTINED_FILE_PATH": "/q/f.com"}}])"));
    hx::test::LogCapture log;
    UserDefaults::resetStandard();
    QVariantMap mended = quarantineRecord(QStringLiteral("/home/u/c.com"), QStringLiteral("/q/c.com"));
    // FILE_MODE comes back as the number 420 from its typed form {"int": "420"}, although the
    // field next to it was dropped.
    mended.insert(QStringLiteral("FILE_MODE"), 420);
    EXPECT_EQ(store().qurantinedThreats(),
        (QVariantList { quarantineRecord(QStringLiteral("/home/u/a.com"), QStringLiteral("/q/a.com")), mended,
            quarantineRecord(QStringLiteral("/home/u/f.com"), QStringLiteral("/q/f.com")) }));
    // The logged positions are those in the damaged list, not in the mended one, where f.com has
    // moved from 5 to 2. A dropped field is named after its record, a dropped record by its index
    // alone.
    for (const char* place : { "QuarantinedThreats[1]", "QuarantinedThreats[2].TIMESTAMP", "QuarantinedThreats[3]",
             "QuarantinedThreats[4]" })
        EXPECT_TRUE(log.contains(QStringLiteral("\"%1\" cannot be read").arg(QLatin1String(place)))) << place;
    EXPECT_TRUE(store().getAntivirusActiveProtectionEnabled());
}

// Records as the program writes them hold null where it knows no value (a copy found without its record, a threat
// without details): such a record reads back whole, and nothing is logged, copied aside or rewritten as damaged.
TEST(AppStorageManagerTest, NullFieldsOfAQuarantineRecordAreNoDamage)
{
    QVariantMap record = quarantineRecord(QStringLiteral("/home/u/a.com"), QStringLiteral("/q/a.com"));
    for (const char* field : { "THREAT_NAME", "RISK_CATEGORY", "RISK_LEVEL", "THREAT_DETAILS" })
        record.insert(QString::fromLatin1(field), QVariant::fromValue(nullptr));
    record.insert(QStringLiteral("TIMESTAMP"), 1700000000.0);
    store().storeQurantinedThreats({ record });
    QFile file(UserDefaults::standardFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The exact bytes before the reload, kept to show at the end that reading alone did not
    // rewrite the file.
    const QByteArray written = file.readAll();
    file.close();

    hx::test::LogCapture log;
    UserDefaults::resetStandard();
    const QVariantList read = store().qurantinedThreats();
    ASSERT_EQ(read.size(), 1);
    // A null field must keep its key. Dropping the four empty fields would still leave a usable
    // record, but not the one that was written.
    EXPECT_EQ(read.first().toMap().keys(), record.keys());
    EXPECT_FALSE(log.contains(QStringLiteral("cannot be read")));
    EXPECT_TRUE(
        QDir(QFileInfo(file).absolutePath()).entryList({ QStringLiteral("defaults.json.corrupt-*") }).isEmpty());
    // Opened anew, so the content is read from the start after the reload.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written);
}

TEST(AppStorageManagerTest, ConcurrentListUpdatesLoseNothing)
{
    // Adding to a list means reading it, appending and writing it back, so two threads that
    // overlap without a common lock would overwrite each other's entry. Four threads with 20
    // rounds each must leave 80 entries in both lists.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, because the loop changes it while the thread may already be
        // running.
        threads.emplace_back([t]() {
            for (int i = 0; i < 20; ++i) {
                // Runs from 0-0 to 3-19 without repeats. That matters, since a schedule with a
                // known ID is ignored and the count would then fall short of 80 with no update
                // lost.
                const QString id = QStringLiteral("%1-%2").arg(t).arg(i);
                store().storeAvScheduledScan(entry(id));
                store().addQurantinedThreat(quarantineRecord(QStringLiteral("/f/") + id, QStringLiteral("/q/") + id));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(store().avScheduledScans().size(), 80);
    EXPECT_EQ(store().qurantinedThreats().size(), 80);
}

TEST(AppStorageManagerTest, ActiveProtectionAccessorsLogTheirValue)
{
    hx::test::LogCapture log;
    store().storeAntivirusActiveProtectionEnabled(true);
    EXPECT_TRUE(store().getAntivirusActiveProtectionEnabled());
    // Removes the value after it was stored and loaded, so each of the three accessors leaves its
    // own line. The flag is logged as 1 for true.
    store().removeAntivirusActiveProtectionEnabled();
    EXPECT_TRUE(log.contains(QStringLiteral("Save Antivirus-AP enabled: '1'.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Load Antivirus-AP enabled: '1'.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Remove Antivirus-AP enabled.")));
}

TEST(AppStorageManagerTest, VpnCredentialsLiveInTheSecretStoreOnly)
{
    ASSERT_TRUE(store().storeVPNCredentials(QStringLiteral("user"), QStringLiteral("s3cret")));
    const VpnCredentials credentials = store().getVpnCredentials();
    EXPECT_EQ(credentials.username, QStringLiteral("user"));
    EXPECT_EQ(credentials.password, QStringLiteral("s3cret"));
    QFile settings(UserDefaults::standardFilePath());
    // The settings file need not exist, as nothing else is stored in this test. A missing file
    // holds no password either, so the check is passed over instead of failing.
    if (settings.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(settings.readAll().contains("s3cret"));
    }
    store().removeVpnCredentials();
    // Null, not just empty, is how a caller sees that no credentials are stored.
    EXPECT_TRUE(store().getVpnCredentials().password.isNull());
}
