/*
 * Binds the shared automatic-removal sheet to the quarantine's period, handing the base class a
 * title key, a function that reads the stored days and one that stores them.
 */
#include "screens/quarantine/AvQuarantineAutoRemovePopupVC.h"

#include "foundation/AppStorageManager.h"

AvQuarantineAutoRemovePopupVC::AvQuarantineAutoRemovePopupVC(QWidget* parent)
    : AutoRemovePopupVC(QStringLiteral("Quarantine_autoremove_title"),
        { [] { return AppStorageManager::sharedManager().getAvQuarantineAutoremoveDays(); },
            [](int days) { AppStorageManager::sharedManager().storeAvQuarantineAutoremoveDays(days); } },
        parent)
{
    setObjectName(QStringLiteral("AvQuarantineAutoRemovePopupVC"));
}
