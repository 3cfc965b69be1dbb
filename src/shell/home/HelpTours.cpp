/*
 * Turns a tour name into a filled HelpVC. Each step is built with its text keys and the object
 * names of the controls to frame, then handed to the tour under its position. The names are only
 * stored here; HelpVC looks them up in its window when it places the cut-outs, and a name it
 * cannot find adds nothing to the frame.
 */
#include "shell/home/HelpTours.h"

#include "shell/home/HelpStep.h"
#include "shell/home/HelpVC.h"

namespace HelpTours {
namespace {

// Both text keys derive from the name: "StatusTabs" gives Help_StatusTabs_Title and
// Help_StatusTabs_Text. The step has no parent until HelpVC::setStep takes it.
HelpStep* step(const QString& name, QStringList targets, QStringList targets2 = {})
{
    auto* made = new HelpStep(QStringLiteral("Help_%1_Title").arg(name), QStringLiteral("Help_%1_Text").arg(name));
    made->maskTargets = std::move(targets);
    made->maskTargets2 = std::move(targets2);
    return made;
}

// Listed as one target set, so the four buttons share a single cut-out.
const QStringList kTabButtons { QStringLiteral("btnTabMain"), QStringLiteral("btnTabManage"),
    QStringLiteral("btnTabSettings"), QStringLiteral("btnTabVpn") };

} // namespace

// The tour is made without a parent, so it belongs to the caller.
HelpVC* make(const QString& controllerID)
{
    auto* tour = new HelpVC;
    tour->setObjectName(controllerID);
    if (controllerID == u"HelpStatus") {
        // The welcome slide belongs to the first run.
        tour->firstSlideOnlyAfterInstall = true;
        HelpStep* welcome = step(QStringLiteral("StatusWelcome"), {});
        welcome->darkerBackground = true;
        tour->setStep(1, welcome);
        tour->setStep(2, step(QStringLiteral("StatusProtection"), { QStringLiteral("statusBar") }));
        tour->setStep(3, step(QStringLiteral("StatusTabs"), kTabButtons));
        tour->setStep(
            4, step(QStringLiteral("StatusMenu"), { QStringLiteral("btnInfo") }, { QStringLiteral("btnHelp") }));
    } else if (controllerID == u"HelpAntivirus") {
        // The scan cards themselves, so the bubble can stand beside them rather than on them.
        tour->setStep(1,
            step(QStringLiteral("AntivirusScan"),
                { QStringLiteral("quickScanFrame"), QStringLiteral("deepScanFrame"),
                    QStringLiteral("customScanFrame") }));
        tour->setStep(2, step(QStringLiteral("AntivirusManage"), { QStringLiteral("btnTabManage") }));
        tour->setStep(3, step(QStringLiteral("AntivirusProtection"), { QStringLiteral("switchActiveProtection") }));
    } else if (controllerID == u"HelpVpn") {
        tour->setStep(1, step(QStringLiteral("Vpn"), { QStringLiteral("tabView") }));
    } else {
        // Nothing owns the tour yet, so it has to be freed before leaving.
        delete tour;
        return nullptr;
    }
    return tour;
}

} // namespace HelpTours
