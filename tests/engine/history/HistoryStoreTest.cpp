/*
 * Exercises the scan history on real files: a list of runs in metadata.bin and one threats file
 * for each run, named by its identifier. The tests save, reload and delete runs, damage the files
 * by hand, and kill a child process in the middle of a write to see what the next start recovers.
 * A replacement for rename() makes that kill happen at an exact point. Exact counts of entries and
 * files are expected, so each test needs an empty data folder to begin with.
 */
#include "engine/history/AvHistoryItem.h"
#include "engine/history/HXMAThreat.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The next rename onto a path that ends so kills this process (a child of a test), between writing a temporary and
// putting it in place.
std::atomic<const char*> g_renameKillsAt { nullptr };

} // namespace

// Every rename in this test program passes through here; only the one named above is disturbed.
extern "C" int rename(const char* from, const char* to)
{
    // Null unless a test sets it, so renames normally go straight through.
    const char* ending = g_renameKillsAt.load();
    // SIGKILL cannot be caught, so no destructor or exit handler gets to remove the temporary.
    if (ending && QByteArray(to).endsWith(ending))
        ::raise(SIGKILL);
    // Goes to the kernel directly, because calling rename() here would call this function again.
    // syscall() answers -1 and sets errno on failure, which is what callers of rename() expect.
    return int(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace {

QString historyFolder()
{
    return hx::dataFolder() + QStringLiteral("/AvHistory");
}

// Builds a threat record as the history takes it, with both keys and values as strings. A repeated
// key keeps its last value.
QVariantMap record(std::initializer_list<std::pair<const char*, const char*>> values)
{
    QVariantMap map;
    for (const auto& [key, value] : values)
        map.insert(QString::fromLatin1(key), QString::fromLatin1(value));
    return map;
}

TEST(HistoryStoreTest, FirstStartCreatesAnEmptyStore)
{
    // Loading is enough to create the list file; nothing has been saved yet.
    EXPECT_TRUE(AvHistoryItem::loadModels().isEmpty());
    EXPECT_TRUE(QFileInfo(historyFolder() + QStringLiteral("/metadata.bin")).isFile());
}

TEST(HistoryStoreTest, EntriesAndThreatsRoundTrip)
{
    AvHistoryItem item(QStringLiteral("Deep"), AvHistoryItem::AvHistoryRunTypeScheduled);
    // A new run has a duration of -1 until one is set, which tells it from a run that took no
    // time.
    EXPECT_EQ(*item.duration, -1.0);
    EXPECT_EQ(item.definitionVersion, QStringLiteral("0.0.0"));
    // Saved before the other run and again after it, so that the order of the list shows whether
    // the second save replaced the entry or moved it.
    item.saveModel();
    AvHistoryItem other(QStringLiteral("Quick"), AvHistoryItem::AvHistoryRunTypeManual);
    other.saveModel();

    item.duration = 12.5;
    item.filesScanned = 1000;
    item.totalRisks = 1;
    item.uiSelected = true;
    item.threats = AvHistoryItem::makeArrayOfItemsFromArrayOfDicts(
        { record({ { "FILE_PATH", "/home/u/eicar.com" }, { "RISK_CATEGORY", "Troyan" }, { "RISK_LEVEL", "Medium" },
            { "ACTION", "Quarantine" }, { "ACTION_RESULT", "Done" }, { "THREAT_DETAILS", "TR/Eicar" } }) });
    item.saveModel();
    // The threats need a save of their own: saveModel() writes the entry in the list, this writes
    // the run's own file.
    ASSERT_TRUE(item.saveModelThreats());

    const QList<AvHistoryItem> stored = AvHistoryItem::loadModels();
    ASSERT_EQ(stored.size(), 2); // replaced in place, not appended
    EXPECT_EQ(stored[0].modelID, item.modelID);
    EXPECT_EQ(*stored[0].duration, 12.5);
    EXPECT_EQ(*stored[0].runType, 1);
    EXPECT_EQ(stored[0].scanType, QStringLiteral("Deep"));
    EXPECT_TRUE(stored[0].uiSelected);
    // The list is loaded without threats. An unset value means not loaded, which differs from a
    // loaded, empty list.
    EXPECT_FALSE(stored[0].threats.has_value());

    // Loading the entry and loading its threats are two steps; the threats can be read only after
    // the second.
    AvHistoryItem loaded = *AvHistoryItem::loadModelById(item.modelID);
    loaded.loadModelThreats();
    ASSERT_EQ(loaded.threats->size(), 1);
    const AvHistoryItemThreat& threat = loaded.threats->front();
    EXPECT_EQ(threat.source, QStringLiteral("/home/u/eicar.com"));
    // Text keys are stored as codes, counted from 0 in their tables: "Troyan" is 15, "Medium" is
    // 1. The cleaning result 2 is the quarantine action, since its result was "Done".
    EXPECT_EQ(*threat.riskCategory, 15.0);
    EXPECT_EQ(*threat.riskLevel, 1.0);
    EXPECT_EQ(*threat.cleaningResults, 2);
    EXPECT_EQ(threat.advice, QStringLiteral("Quarantine"));
    EXPECT_EQ(threat.threatDescription, QStringLiteral("TR/Eicar"));

    // Deleting a run removes both its list entry and its threats file, and leaves the other run
    // alone.
    item.deleteModel();
    EXPECT_FALSE(QFileInfo::exists(historyFolder() + u'/' + item.modelID + QStringLiteral(".bin")));
    ASSERT_EQ(AvHistoryItem::loadModels().size(), 1);
    EXPECT_EQ(AvHistoryItem::loadModels().front().modelID, other.modelID);
}

TEST(HistoryStoreTest, ThreatsOfAnEntryWithoutAFileAreEmpty)
{
    AvHistoryItem item;
    // Without a file, loading sets an empty list and creates the file, so the value is set
    // afterwards.
    item.loadModelThreats();
    ASSERT_TRUE(item.threats.has_value());
    EXPECT_TRUE(item.threats->isEmpty());
    EXPECT_TRUE(QFileInfo(historyFolder() + u'/' + item.modelID + QStringLiteral(".bin")).isFile());
}

TEST(HistoryStoreTest, IdentifiersThatAreNotUuidsNeverNameFiles)
{
    AvHistoryItem item;
    // The identifier becomes part of a file name. One that is not a UUID gets an empty path, and
    // saving threats answers false.
    item.modelID = QStringLiteral("../../escape");
    EXPECT_TRUE(item.modelThreatsURL().isEmpty());
    EXPECT_FALSE(item.saveModelThreats());
    item.deleteModelThreats();
    EXPECT_FALSE(QFileInfo::exists(hx::dataFolder() + QStringLiteral("/escape.bin")));
}

TEST(HistoryStoreTest, ThreatFromRecordTable)
{
    // A record and what the threat must make of it. An empty record gives category 0, level 2,
    // cleaning 0 and the source "/unknown". Quarantine with "Failed" keeps cleaning at 0 and puts
    // the action's code 2 in failed; the action "None" leaves failed unset, since nothing was
    // attempted.
    const struct
    {
        QVariantMap record;
        double category;
        double level;
        qint64 cleaning;
        QString source;
        // Code of the action that was tried and failed; unset if there was none.
        std::optional<qint64> failed;
    } cases[] = {
        { record({ { "FILE_PATH", "/a" } }), 0, 2, 0, QStringLiteral("/a"), std::nullopt },
        { record({}), 0, 2, 0, QStringLiteral("/unknown"), std::nullopt },
        { record({ { "ACTION", "Quarantine" }, { "ACTION_RESULT", "Done" } }), 0, 2, 2, QStringLiteral("/unknown"),
            std::nullopt },
        // Only a completed action is recorded as done; a failed one is recorded as failed.
        { record({ { "ACTION", "Quarantine" }, { "ACTION_RESULT", "Failed" } }), 0, 2, 0, QStringLiteral("/unknown"),
            2 },
        { record({ { "ACTION", "Remove" }, { "ACTION_RESULT", "Failed" } }), 0, 2, 0, QStringLiteral("/unknown"), 3 },
        { record({ { "ACTION", "None" }, { "ACTION_RESULT", "Failed" } }), 0, 2, 0, QStringLiteral("/unknown"),
            std::nullopt },
        { record({ { "ACTION", "None" }, { "ACTION_RESULT", "Done" } }), 0, 2, 0, QStringLiteral("/unknown"),
            std::nullopt },
        { record({ { "ACTION", "Remove" }, { "ACTION_RESULT", "Done" } }), 0, 2, 3, QStringLiteral("/unknown"),
            std::nullopt },
        { record({ { "RISK_CATEGORY", "Adware" }, { "RISK_LEVEL", "Low" } }), 13, 0, 0, QStringLiteral("/unknown"),
            std::nullopt },
    };
    for (const auto& c : cases) {
        // The trace names the fields a case sets, not their values.
        SCOPED_TRACE(c.record.keys().join(u',').toStdString());
        const AvHistoryItemThreat threat(c.record);
        EXPECT_EQ(*threat.riskCategory, c.category);
        EXPECT_EQ(*threat.riskLevel, c.level);
        EXPECT_EQ(*threat.cleaningResults, c.cleaning);
        EXPECT_EQ(threat.source, c.source);
        EXPECT_EQ(threat.failedAction, c.failed);
        // Kept by the store; a threat stored before it was kept reads as before, without a failed action.
        const std::optional<AvHistoryItemThreat> stored = AvHistoryItemThreat::fromArchive(threat.toArchive());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->failedAction, c.failed);
        // Taking the key out of a fresh archive gives the older form. It must read as unset, not
        // as code 0.
        QVariantMap older = threat.toArchive();
        older.remove(QStringLiteral("failedAction"));
        EXPECT_FALSE(AvHistoryItemThreat::fromArchive(older)->failedAction.has_value());
    }
    // A threat made without a record has other defaults than one made from an empty record:
    // category -1 instead of 0, level 1 instead of 2, cleaning -1 instead of 0.
    const AvHistoryItemThreat bare;
    EXPECT_EQ(*bare.riskCategory, -1.0);
    EXPECT_EQ(*bare.riskLevel, 1.0);
    EXPECT_EQ(*bare.cleaningResults, -1);
}

// A run killed while it runs (the application killed in the middle of a write of the history) is read at the next
// start as interrupted, with what it had counted, and the temporary its last write left is removed. Runs that ended,
// runs stored before a running run was kept, and the run given as running now are left as they are.
TEST(HistoryStoreTest, ARunKilledWhileItRanIsInterruptedAndItsLeftoversGoAtTheNextStart)
{
    // No outcome is set, which is how a run stored before running runs were kept looks.
    AvHistoryItem older(QStringLiteral("Deep"), AvHistoryItem::AvHistoryRunTypeManual);
    older.duration = 3.0;
    older.saveModel();
    AvHistoryItem stopped(QStringLiteral("Quick"), AvHistoryItem::AvHistoryRunTypeManual);
    stopped.outcome = AvHistoryItem::OutcomeStopped;
    stopped.saveModel();
    AvHistoryItem current(QStringLiteral("Quick"), AvHistoryItem::AvHistoryRunTypeManual);
    current.outcome = AvHistoryItem::OutcomeRunning;
    current.saveModel();
    const QString threatsFile = older.modelThreatsURL();

    // Made before the fork, so that the parent knows the identifier the child saves under.
    AvHistoryItem killed(QStringLiteral("Quick"), AvHistoryItem::AvHistoryRunTypeScheduled);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // This save completes and leaves the run in the list as running, with a duration of 4. The
    // child then sets the kill point in its own copy of the memory; renames in the parent are not
    // affected.
    if (child == 0) {
        killed.outcome = AvHistoryItem::OutcomeRunning;
        killed.duration = 4.0;
        killed.filesScanned = 120.0;
        killed.totalRisks = 2;
        killed.filesNotScanned = 1;
        killed.saveModel();
        // The next write dies between its temporary and the rename over the list.
        g_renameKillsAt = "/metadata.bin";
        killed.duration = 5.0;
        // The process should die in here. If it survives, it leaves through _exit without going on
        // with the tests, and the parent's check for SIGKILL fails.
        killed.saveModel();
        ::_exit(0);
    }
    int status = 0;
    // The parent must wait until the child is gone before it touches the folder, or it would race
    // with the child's writes.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Stray files the store never made stay.
    for (const char* name : { ".notes.txt.AbC123", ".metadata.bin.short", "metadata.bin.AbC123" })
        QFile(historyFolder() + u'/' + QLatin1String(name)).open(QIODevice::WriteOnly);
    // A leftover of a threats file, made by hand, beside the one of the list that the killed write
    // left.
    QFile(historyFolder() + QStringLiteral("/.") + QFileInfo(threatsFile).fileName() + QStringLiteral(".x1Y2z3"))
        .open(QIODevice::WriteOnly);
    // A temporary is a dot, a name ending in .bin, a dot and six characters. The strays each miss
    // one part: no .bin, five characters instead of six, or no leading dot. That leaves exactly
    // two matches.
    const QStringList hidden
        = QDir(historyFolder()).entryList({ QStringLiteral(".*.bin.??????") }, QDir::Files | QDir::Hidden);
    ASSERT_EQ(hidden.size(), 2) << hidden.join(u' ').toStdString();

    // The answer is the number of files removed.
    EXPECT_EQ(AvHistoryItem::removeLeftoverTemporaries(), 2);
    EXPECT_TRUE(
        QDir(historyFolder()).entryList({ QStringLiteral(".*.bin.??????") }, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(QDir(historyFolder()).entryList(QDir::Files | QDir::Hidden).size(), 5)
        << "the list, a threats file and the three stray files";

    // Two runs are stored as running, but the one passed in is spared, so one is marked. The
    // second call finds nothing more to mark and answers 0.
    EXPECT_EQ(AvHistoryItem::markInterruptedRuns(current.modelID), 1);
    EXPECT_EQ(AvHistoryItem::markInterruptedRuns(current.modelID), 0);
    const QList<AvHistoryItem> runs = AvHistoryItem::loadModels();
    // The list keeps the order of the first saves: older, stopped, current, killed.
    ASSERT_EQ(runs.size(), 4);
    EXPECT_TRUE(runs[0].outcome.isNull()) << "a run stored before running runs were kept still reads as complete";
    EXPECT_EQ(runs[1].outcome, AvHistoryItem::OutcomeStopped);
    EXPECT_EQ(runs[2].outcome, AvHistoryItem::OutcomeRunning);
    EXPECT_EQ(runs[3].modelID, killed.modelID);
    EXPECT_EQ(runs[3].outcome, AvHistoryItem::OutcomeInterrupted);
    // The child had set 5.0 for the write that died, so 4.0 shows that the list still holds the
    // last completed write.
    EXPECT_EQ(runs[3].duration, 4.0) << "the last write that ended";
    EXPECT_EQ(runs[3].filesScanned, 120.0);
    EXPECT_EQ(runs[3].totalRisks, 2);
    EXPECT_EQ(runs[3].filesNotScanned, 1);
}

TEST(HistoryStoreTest, ExpiryRule)
{
    AvHistoryItem item;
    const double now = 2'000'000'000.0;
    // Exactly seven days, 604800 seconds, before now, to test the edge of the rule.
    item.startTimestamp = now - 7 * 86400.0;
    EXPECT_FALSE(item.shouldAutoremove(now)); // period 0 keeps everything
    AvHistoryItem::saveAutoremoveAfterDays(7);
    // An age equal to the period is still kept; one second more and the run expires.
    EXPECT_FALSE(item.shouldAutoremove(now));
    EXPECT_TRUE(item.shouldAutoremove(now + 1));

    // Written straight to the settings to get a fraction in. The period is cut to whole days, so
    // 2.9 reads as 2 and is not rounded to 3.
    UserDefaults::standard().setValue(QStringLiteral("KEY_AV_HISTORY_AUTOREMOVE_DAYS"), 2.9);
    EXPECT_EQ(AvHistoryItem::loadAutoremoveAfterDays(), 2);
}

TEST(HistoryStoreTest, CorruptMetadataIsSetAsideBeforeTheNextWrite)
{
    AvHistoryItem().saveModel();
    const QString metadata = AvHistoryItem::defaultStorageMetadataFilepath();
    {
        // The inner block closes the file, so the damaged bytes are on disk before the store reads
        // them.
        QFile file(metadata);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"format\":\"harlix-keyed\", damaged");
    }
    // An unreadable list loads as empty instead of failing.
    EXPECT_TRUE(AvHistoryItem::loadModels().isEmpty());
    AvHistoryItem fresh;
    fresh.saveModel();
    ASSERT_EQ(AvHistoryItem::loadModels().size(), 1);
    // The damaged file is kept under a new name with a varying ending, so the pattern finds it.
    // Its bytes must be untouched, because the new list takes its old place.
    const QStringList aside = QDir(historyFolder()).entryList({ QStringLiteral("metadata.bin.corrupt-*") });
    ASSERT_EQ(aside.size(), 1);
    QFile kept(historyFolder() + u'/' + aside.front());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"format\":\"harlix-keyed\", damaged"));
}

// One run with a field of the wrong type, or one that cannot be decoded at all, is skipped alone: every other run
// shows, in order. The file as it was is kept as a copy, and written again without the damaged runs.
TEST(HistoryStoreTest, ADamagedRunIsSkippedAlone)
{
    QList<AvHistoryItem> runs;
    for (int i = 0; i < 5; ++i) {
        AvHistoryItem run(QStringLiteral("Quick"), AvHistoryItem::AvHistoryRunTypeManual);
        // The position doubles as a mark, by which a run can be recognised after others have been
        // dropped.
        run.totalRisks = i;
        runs.append(run);
    }
    ASSERT_TRUE(AvHistoryItem::storeModels(runs));
    const QString metadata = AvHistoryItem::defaultStorageMetadataFilepath();
    QJsonObject archive;
    {
        QFile file(metadata);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The stored form is an object whose "root" array holds one object per run, with the run's
        // fields under "dict".
        archive = QJsonDocument::fromJson(file.readAll()).object();
    }
    QJsonArray root = archive.value(u"root").toArray();
    ASSERT_EQ(root.size(), 5);
    // Qt's JSON accessors return copies, so each change must be put back level by level: the
    // fields into the entry, the entry into the array, the array into the archive.
    QJsonObject wrongType = root.at(1).toObject();
    QJsonObject fields = wrongType.value(u"dict").toObject();
    // This entry still decodes, but a text stands where a number belongs.
    fields.insert(QStringLiteral("totalRisks"), QStringLiteral("five"));
    wrongType.insert(QStringLiteral("dict"), fields);
    root.replace(1, wrongType);
    QJsonObject undecodable = root.at(3).toObject();
    fields = undecodable.value(u"dict").toObject();
    // A real number whose value is a word cannot be decoded, so this entry fails earlier than the
    // one with the wrong type.
    fields.insert(QStringLiteral("duration"), QJsonObject { { QStringLiteral("real"), QStringLiteral("long") } });
    undecodable.insert(QStringLiteral("dict"), fields);
    root.replace(3, undecodable);
    archive.insert(QStringLiteral("root"), root);
    const QByteArray damaged = QJsonDocument(archive).toJson(QJsonDocument::Compact);
    {
        QFile file(metadata);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }

    // Must exist before the load, since the messages checked below are written while loading.
    hx::test::LogCapture log;
    const QList<AvHistoryItem> shown = AvHistoryItem::loadModels();
    // Of the entries 0 to 4, numbers 1 and 3 are damaged, so 0, 2 and 4 remain in their old order.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(0).modelID, runs.at(0).modelID);
    EXPECT_EQ(shown.at(1).modelID, runs.at(2).modelID);
    EXPECT_EQ(shown.at(2).modelID, runs.at(4).modelID);
    EXPECT_EQ(shown.at(2).totalRisks, 4);
    // The message counts from 0 like the array, so entry 3 is the fourth run. The entry of the
    // wrong type could be decoded and is named by its identifier instead.
    EXPECT_TRUE(log.contains(QStringLiteral("entry 3 cannot be read and was skipped")));
    EXPECT_TRUE(log.contains(runs.at(1).modelID + QStringLiteral("\" has a field of the wrong type")));
    const QStringList aside = QDir(historyFolder()).entryList({ QStringLiteral("metadata.bin.corrupt-*") });
    ASSERT_EQ(aside.size(), 1);
    QFile kept(historyFolder() + u'/' + aside.front());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    // The first load wrote the list again without the damaged runs, so a second one finds nothing
    // wrong and makes no further copy.
    EXPECT_EQ(AvHistoryItem::loadModels().size(), 3);
    EXPECT_EQ(QDir(historyFolder()).entryList({ QStringLiteral("*.corrupt-*") }).size(), 1);
}

TEST(HistoryStoreTest, EmptyMetadataFileMeansNoEntries)
{
    AvHistoryItem().saveModel();
    QFile file(AvHistoryItem::defaultStorageMetadataFilepath());
    // Truncating leaves a file of zero bytes. Unlike damaged content it counts as an empty list,
    // so no copy is set aside.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    EXPECT_TRUE(AvHistoryItem::loadModels().isEmpty());
    EXPECT_TRUE(QDir(historyFolder()).entryList({ QStringLiteral("*.corrupt-*") }).isEmpty());
}

TEST(ThreatObjectTest, InitialiserRulesAndArchive)
{
    // Two threats with the same content must still get different identifiers, each a UUID of 36
    // characters, the form without braces.
    const HXMAThreat a(QStringLiteral("/x"), QStringLiteral("TR/A"), QStringLiteral("Troyan"), 1);
    const HXMAThreat b(QStringLiteral("/x"), QStringLiteral("TR/A"), QStringLiteral("Troyan"), 1);
    EXPECT_EQ(a.threatID().size(), 36);
    EXPECT_NE(a.threatID(), b.threatID());
    // Detection times are seconds from the class's own reference date, so the offset is taken from
    // the Unix time. The five seconds allow for a slow machine.
    const double nowSinceReference
        = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - HXMAThreat::kReferenceDateOffset;
    EXPECT_NEAR(a.detectionTimestamp, nowSinceReference, 5.0);

    // Given values are kept, even a negative detection time, but an action result of -1 becomes 0.
    // The next object shows that this holds for -1 alone: -2 stays.
    const HXMAThreat negative(
        QStringLiteral("ID"), QStringLiteral("/y"), QStringLiteral("W"), -3.5, QStringLiteral("Worm"), 2, 2, -1, 12.0);
    EXPECT_EQ(negative.threatID(), QStringLiteral("ID"));
    EXPECT_EQ(negative.detectionTimestamp, -3.5);
    EXPECT_EQ(negative.actionResult, 0);
    const HXMAThreat minusTwo(
        QString(), QStringLiteral("/y"), QStringLiteral("W"), 1.0, QStringLiteral("Worm"), 2, 2, -2, 0.0);
    EXPECT_EQ(minusTwo.actionResult, -2);

    HXMAThreat detailed = negative;
    detailed.threatDetails = QStringLiteral("details");
    // The identifier and the details do not survive encoding and come back as null, though both
    // were set. The other fields checked return unchanged, with the action result as the 0 it was
    // corrected to.
    const std::optional<HXMAThreat> decoded = HXMAThreat::decode(detailed.encode());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->threatID().isNull());
    EXPECT_TRUE(decoded->threatDetails.isNull());
    EXPECT_EQ(decoded->threatFilepath, QStringLiteral("/y"));
    EXPECT_EQ(decoded->threatName, QStringLiteral("W"));
    EXPECT_EQ(decoded->threatCategory, QStringLiteral("Worm"));
    EXPECT_EQ(decoded->detectionTimestamp, -3.5);
    EXPECT_EQ(decoded->actionTimestamp, 12.0);
    EXPECT_EQ(decoded->threatLevel, 2);
    EXPECT_EQ(decoded->action, 2);
    EXPECT_EQ(decoded->actionResult, 0);
    // Bytes that are no archive give no value, so callers must test the result before using it.
    EXPECT_FALSE(HXMAThreat::decode(QByteArray("garbage")).has_value());
}

} // namespace
