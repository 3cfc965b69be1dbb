/*
 * Pictures the allowed list empty and filled, then the sheet that adds an entry. The screens read
 * the stored AvAllowedItem models, so the samples are saved before the second screen is built and
 * deleted at the end. One sheet serves its three pictures in turn, each step changing what the one
 * before left.
 */
#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "engine/allowed/AvAllowedItem.h"
#include "screens/allowed/AvAllowedAddVC.h"
#include "screens/allowed/AvAllowedVC.h"

#include <QDateTime>
#include <QLineEdit>
#include <QRadioButton>

void tourAllowed(ScreenTour& tour)
{
    const QSize size(960, 600);
    // Entries left in the store would show up in the empty picture and among the samples.
    AvAllowedItem::deleteAll();
    {
        AvAllowedVC screen;
        tour.shot(QStringLiteral("allowed-empty"), &screen, size);
    }

    const double now = double(QDateTime::currentSecsSinceEpoch());
    const std::pair<const char*, int> items[] = {
        { "/home/anna/Projects/build-cache", AvAllowedItem::AvAllowedTypeEntireFolder },
        { "/home/anna/Downloads/keygen-tool.sh", AvAllowedItem::AvAllowedTypeFileByPath },
        { "test-fixture", AvAllowedItem::AvAllowedTypeFileByName },
        { "intranet.example.com", AvAllowedItem::AvAllowedTypeDomain },
    };
    int age = 0;
    for (const auto& [name, type] : items) {
        AvAllowedItem item(QString::fromUtf8(name), type);
        // Spreads the dates a week apart: the four items were added 30, 23, 16 and 9 days ago.
        item.addedTimestamp = now - 86400.0 * (30 - 7 * age++);
        item.saveModel();
    }
    // A folder whose name is not valid UTF-8 (Latin-1 bytes) shows with the escapes it is typed with.
    AvAllowedItem latin1;
    latin1.type = AvAllowedItem::AvAllowedTypeEntireFolder;
    // Goes in as bytes, because decoding them as UTF-8 would lose the two Latin-1 letters. The
    // escapes end where they should only because "-" and "r" are not hex digits.
    latin1.setNameBytes("/home/anna/Archiv/caf\xe9-Entw\xfcrfe");
    latin1.addedTimestamp = now;
    latin1.saveModel();
    AvAllowedVC screen;
    screen.setSelectionForAll(true);
    screen.refreshUI();
    tour.shot(QStringLiteral("allowed-rows"), &screen, size);

    AvAllowedAddVC sheet;
    sheet.prepare();
    tour.shot(QStringLiteral("allowed-add-sheet"), &sheet);
    // The object names must match those in the sheet: findChild returns null for an unknown name,
    // and the setText calls use its result unchecked.
    sheet.clickToggle(sheet.findChild<QRadioButton*>(QStringLiteral("fileByPathRadioButton")));
    // A relative path, as the example of an entry the sheet does not accept.
    sheet.findChild<QLineEdit*>(QStringLiteral("fileByPathLineEdit"))->setText(QStringLiteral("Downloads/tool.sh"));
    tour.shot(QStringLiteral("allowed-add-sheet-invalid"), &sheet);
    sheet.clickToggle(sheet.findChild<QRadioButton*>(QStringLiteral("entireFolderRadioButton")));
    // The doubled backslashes put the escapes into the field as typed text, not as the bytes
    // themselves.
    sheet.findChild<QLineEdit*>(QStringLiteral("entireFolderLineEdit"))
        ->setText(QStringLiteral("/home/anna/Projekte/caf\\xE9-Entw\\xFCrfe"));
    tour.shot(QStringLiteral("allowed-add-sheet-escaped"), &sheet);
    AvAllowedItem::deleteAll();
}
