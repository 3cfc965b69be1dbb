#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "screens/manage/AVManageVC.h"
#include "screens/manage/PermissionsInstructionsVC.h"

void tourManage(ScreenTour& tour)
{
    const QSize size(960, 560);
    {
        AVManageVC hub;
        tour.shot(QStringLiteral("manage-hub"), &hub, size);
        hub.clickHistory();
        tour.shot(QStringLiteral("manage-hub-history"), &hub, size);
    }

    PermissionsInstructionsVC::Probe probe;
    probe.hasFullDiskPermission = []() { return false; };
    probe.unreachableFolders = []() {
        return QStringList { QStringLiteral("/home/anna"), QStringLiteral("/home/anna/Documents") };
    };
    PermissionsInstructionsVC panel(probe, nullptr);
    tour.shot(QStringLiteral("manage-permission-panel"), &panel, size);
}
