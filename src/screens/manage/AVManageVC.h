#pragma once

// The two screen headers hold QPointers to their sheets, which need the sheets' full types.
#include "screens/history/AvHistoryDetailsVC.h"
#include "screens/history/AvHistoryVC.h"
#include "screens/quarantine/AntivirusQuarantineVC.h"
#include "screens/shared/AutoRemovePopupVC.h"
#include "uikit/HostedScreen.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

namespace Ui {
class AVManageVC;
}
class QStackedWidget;

// The protection hub, the dashboard's "manage" tab: one button per protection tool and, in place of the buttons, the
// tool's screen once a button is pressed (quarantine, scheduled scans, scan history, allowed items, the Update screen,
// the VPN screen). Each screen's Back closes it and shows the buttons again.
//
// Leaving the tab (the dashboard's stack showing another page) closes every tool screen, so the tab always comes back
// to its buttons; hiding or minimising the window leaves them as they are. One tool screen shows at a time:
// "NT_OPEN_QUARANTINE" always opens a fresh quarantine screen in place of whatever is open.
class AVManageVC : public QWidget,
                   public AntivirusQuarantineVCDelegate,
                   public AvHistoryVCDelegate,
                   public HostedScreenDelegate
{
    Q_OBJECT

public:
    enum Tool
    {
        Quarantine,
        Schedule,
        History,
        Allowed,
        Update,
        VPN,
        ToolCount
    };

    explicit AVManageVC(QWidget* parent = nullptr);
    ~AVManageVC() override;

    // The factory names of a tool's screen.
    static QString storyName(Tool tool);
    static QString controllerID(Tool tool);

    void clickQuarantine();
    void clickSchedule();
    void clickHistory();
    void clickAllowed();
    void clickUpdate();
    void clickVPN();

    void openMain();
    void closeMain();
    QWidget* mainView() const;

    void openQuarantine();
    void openSchedule();
    void openHistory();
    void openAllowed();
    void openUpdate();
    void openVPN();
    void closeQuarantine();
    void closeSchedule();
    void closeHistory();
    void closeAllowed();
    void closeUpdate();
    void closeVPN();

    // The open tool screens (null when closed). The Update and VPN screens stay here, hidden, after they closed,
    // until the next opening replaces them.
    QWidget* vcQuarantine() const { return m_screens[Quarantine]; }
    QWidget* vcSchedule() const { return m_screens[Schedule]; }
    QWidget* vcHistory() const { return m_screens[History]; }
    QWidget* vcAllowed() const { return m_screens[Allowed]; }
    QWidget* vcUpdate() const { return m_screens[Update]; }
    QWidget* vcVPN() const { return m_screens[VPN]; }

    // Back of each tool screen.
    void antivirusQuarantineVCClickBack(AntivirusQuarantineVC* screen) override;
    void antivirusScheduleVCBack(QWidget* screen);
    void avHistoryVCClickBack(AvHistoryVC* screen) override;
    void avAllowedVCClickBack(QWidget* screen);
    void updateScreenVCClickBack(QWidget* screen);
    void vpnVCClickBack(QWidget* screen);
    void hostedScreenClickBack(QWidget* screen) override;

    // The tab is being left: closes every tool screen and shows the buttons.
    void viewWillDisappear();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void open(Tool tool);
    // Removes the screen from view; the four list screens go at once, the Update and VPN screens stay held.
    void close(Tool tool);
    void adopt(QWidget* screen);
    void watchStack();
    void stackChanged();

    const std::unique_ptr<Ui::AVManageVC> m_ui;
    std::array<QPointer<QWidget>, ToolCount> m_screens;
    // The tool opened last, whose card has the focus when the main view shows again.
    Tool m_lastTool = Quarantine;
    QPointer<QStackedWidget> m_stack;
};
