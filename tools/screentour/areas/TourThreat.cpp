#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "engine/quarantine/ThreatRecord.h"
#include "foundation/LocalString.h"
#include "screens/threat/ApThreatWindow.h"

#include <memory>

void tourThreat(ScreenTour& tour)
{
    const QVariantMap record { { ThreatRecord::FILE_PATH, QStringLiteral("/home/anna/Downloads/invoice-2024.pdf.exe") },
        { ThreatRecord::QURANTINED_FILE_PATH, QStringLiteral("/tmp/quarantine/invoice-2024.pdf.exe") },
        { ThreatRecord::ACTION_RESULT, QStringLiteral("Done") } };

    // As the navigator shows it for the first detection, and after two more.
    auto window = std::make_unique<ApThreatWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setThreat(record);
    window->setSubtitle(LocalString::forKey(QStringLiteral("one_threat_blocked")));
    window->setDetails(LocalString::forKey(QStringLiteral("one_threat_blocked_description")));
    tour.shot(QStringLiteral("threat-window-one"), window.get());

    window->setSubtitle(
        QStringLiteral("%1 %2").arg(3).arg(LocalString::forKey(QStringLiteral("multiple_threats_blocked"))));
    window->setDetails(LocalString::forKey(QStringLiteral("multiple_threats_blocked_description")));
    tour.shot(QStringLiteral("threat-window-several"), window.get());

    // A threat that could not be moved: another user's file in a shared folder.
    auto left = std::make_unique<ApThreatWindow>();
    left->setAttribute(Qt::WA_DeleteOnClose, false);
    left->setThreat({ { ThreatRecord::FILE_PATH, QStringLiteral("/tmp/shared/invoice-2024.pdf.exe") },
        { ThreatRecord::ACTION_RESULT, QStringLiteral("Failed") },
        { ThreatRecord::FAILURE_CAUSE, QStringLiteral("OtherOwner") } });
    left->setSubtitle(LocalString::forKey(QStringLiteral("one_threat_not_moved")));
    left->setDetails(LocalString::forKey(QStringLiteral("one_threat_not_moved_description")));
    tour.shot(QStringLiteral("threat-window-left-in-place"), left.get());
}
