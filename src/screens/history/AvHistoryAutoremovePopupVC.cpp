/*
 * Ties the shared automatic-removal sheet to the scan history by passing a title key and the
 * functions that load and save its days.
 */
#include "screens/history/AvHistoryAutoremovePopupVC.h"

#include "engine/history/AvHistoryItem.h"

AvHistoryAutoremovePopupVC::AvHistoryAutoremovePopupVC(QWidget* parent)
    : AutoRemovePopupVC(QStringLiteral("History_autoremove_title"),
        { &AvHistoryItem::loadAutoremoveAfterDays, &AvHistoryItem::saveAutoremoveAfterDays }, parent)
{
    setObjectName(QStringLiteral("AvHistoryAutoremovePopupVC"));
}
