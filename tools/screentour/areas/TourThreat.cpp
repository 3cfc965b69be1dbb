/*
 * Pictures the threat window in its variants, then the list of unresolved threats. The windows get
 * hand-made records with no file behind them, while the list gets records of files created in a
 * temporary folder. Each of the three windows is used for two pictures, and only the data that
 * differs is set again in between, so setters and shots must keep their order.
 */
#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "engine/quarantine/ThreatRecord.h"
#include "engine/quarantine/UnresolvedThreats.h"
#include "foundation/LocalString.h"
#include "foundation/ThreatWindowInterface.h"
#include "screens/threat/ApThreatWindow.h"
#include "screens/threat/UnresolvedThreatsVC.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <utility>

void tourThreat(ScreenTour& tour)
{
    const QVariantMap record { { ThreatRecord::FILE_PATH, QStringLiteral("/home/anna/Downloads/invoice-2024.pdf.exe") },
        { ThreatRecord::QURANTINED_FILE_PATH, QStringLiteral("/tmp/quarantine/invoice-2024.pdf.exe") },
        { ThreatRecord::ACTION_RESULT, QStringLiteral("Done") } };

    // As the navigator shows it for the first detection, and after two more.
    auto window = std::make_unique<ApThreatWindow>();
    // The unique_ptr owns the window. With this attribute on, closing the window would delete it
    // and the pointer would delete it a second time.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setThreat(record);
    window->setSubtitle(LocalString::forKey(QStringLiteral("one_threat_blocked")));
    window->setDetails(LocalString::forKey(QStringLiteral("one_threat_blocked_description")));
    tour.shot(QStringLiteral("threat-window-one"), window.get());

    // The first arg() fills the lowest marker, giving "3 %2", and the second puts the text in
    // place of %2. The record set above is not passed again.
    window->setSubtitle(
        QStringLiteral("%1 %2").arg(3).arg(LocalString::forKey(QStringLiteral("multiple_threats_blocked"))));
    window->setDetails(LocalString::forKey(QStringLiteral("multiple_threats_blocked_description")));
    tour.shot(QStringLiteral("threat-window-several"), window.get());

    // A threat that could not be moved: the user's file in a folder they may not change.
    auto left = std::make_unique<ApThreatWindow>();
    left->setAttribute(Qt::WA_DeleteOnClose, false);
    left->setThreat({ { ThreatRecord::FILE_PATH, QStringLiteral("/home/anna/ro/invoice-2024.pdf.exe") },
        { ThreatRecord::ACTION_RESULT, QStringLiteral("Failed") },
        { ThreatRecord::FAILURE_CAUSE, QStringLiteral("NoPermission") } });
    left->setSubtitle(LocalString::forKey(QStringLiteral("one_threat_not_moved")));
    left->setDetails(LocalString::forKey(QStringLiteral("one_threat_not_moved_description")));
    tour.shot(QStringLiteral("threat-window-left-in-place"), left.get());
    // Only the record is replaced here; subtitle and details are not set anew for the long name.
    left->setThreat({ { ThreatRecord::FILE_PATH, ScreenTour::longNamePath() },
        { ThreatRecord::ACTION_RESULT, QStringLiteral("Failed") },
        { ThreatRecord::FAILURE_CAUSE, QStringLiteral("NoPermission") } });
    tour.shot(QStringLiteral("threat-window-left-in-place-long-name"), left.get());

    // Threats in other users' files, summed up.
    auto others = std::make_unique<ApThreatWindow>();
    others->setAttribute(Qt::WA_DeleteOnClose, false);
    OthersThreatsSummary summary;
    summary.count = 1010;
    summary.folders = QStringList { QStringLiteral("/tmp/drop"), QStringLiteral("/tmp/shared") };
    summary.newest = { { ThreatRecord::FILE_PATH, QStringLiteral("/tmp/drop/eicar-1009.com") } };
    others->setOthersSummary(summary);
    tour.shot(QStringLiteral("threat-window-others"), others.get());
    // Another user chose the folders' and the file's names, as long as Linux allows.
    const QString longFolder = QStringLiteral("/tmp/") + QString(240, u'd');
    // The same summary is changed and handed over again, so count is still 1010. The folder name
    // has 240 characters and the file name 244, which makes the newest path 5 + 240 + 1 + 244 =
    // 490 characters long.
    summary.folders = QStringList { longFolder, QStringLiteral("/tmp/shared") };
    summary.moreFolders = 12;
    summary.newest = QVariantMap { { ThreatRecord::FILE_PATH,
        QString(longFolder + u'/' + QString(240, u'f') + QStringLiteral(".com")) } };
    others->setOthersSummary(summary);
    tour.shot(QStringLiteral("threat-window-others-long-names"), others.get());

    // The windows live until the function returns, so they are hidden to be off the screen while
    // the list is shown.
    for (QWidget* shown :
        { static_cast<QWidget*>(window.get()), static_cast<QWidget*>(left.get()), static_cast<QWidget*>(others.get()) })
        shown->hide();

    // The list the dashboard's red status leads to: a file in a folder the user may not change, and one a scan found
    // and nothing was done about.
    QTemporaryDir folder;
    // The folder deletes its content when it goes out of scope. It is declared before the list and
    // so destroyed after it, which keeps the files in place while the list loads and is drawn.
    QList<QVariantMap> found;
    const std::pair<const char*, const char*> files[]
        = { { "invoice-2024.pdf.exe", "NoPermission" }, { "eicar.com", "" }, { nullptr, "NoPermission" } };
    // A null name selects the last part of longNamePath(). The cause is dereferenced below, so it
    // must be an empty string and not null when there is none: "NoPermission" gives the result
    // "Failed", "" gives "None".
    for (const auto& [name, cause] : files) {
        // The last one with a name as long as Linux allows.
        const QString path
            = folder.filePath(name ? QString::fromLatin1(name) : ScreenTour::longNamePath().section(u'/', -1));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("X5O!P");
        file.close();
        QVariantMap record { { ThreatRecord::THREAT_NAME, QStringLiteral("Eicar-Test-Signature") },
            { ThreatRecord::ACTION_RESULT, QString::fromLatin1(*cause ? "Failed" : "None") },
            { ThreatRecord::FAILURE_CAUSE, QString::fromLatin1(cause) } };
        // The path has to be in the record before captureFileIdentity(), which gets nothing but
        // the record to find the file by. encodeName() turns the path into the bytes the file
        // system uses.
        ThreatRecord::setFilePath(record, QFile::encodeName(path));
        ThreatRecord::captureFileIdentity(record);
        found.append(record);
    }
    // Noted before the list is created, so the three records are there when it loads.
    UnresolvedThreats::note(found);
    auto list = std::make_unique<UnresolvedThreatsVC>();
    QEventLoop wait;
    // The picture has to wait for the loaded signal. The local loop keeps handling events until
    // that signal calls quit(), and it has no timeout of its own.
    QObject::connect(list.get(), &UnresolvedThreatsVC::loaded, &wait, &QEventLoop::quit);
    list->show();
    wait.exec();
    tour.shot(QStringLiteral("unresolved-threats"), list.get(), QSize(900, 560));
}
