/*
 * Shows a page of tool buttons and opens one tool screen at a time over it. A button hides the
 * main view, then open() has ScreenFactory build the screen, wires its Back in adopt() and lays it
 * over the whole hub. Back comes in through the screen's own delegate or through
 * hostedScreenClickBack, and ends in closing that tool and showing the buttons again. m_screens
 * keeps a slot for each tool, and m_lastTool remembers which card gets the keyboard back. When the
 * surrounding stack turns to another page, the tools are closed.
 */
#include "screens/manage/AVManageVC.h"

#include "ui_AVManageVC.h"

#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "uikit/ScreenFactory.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/window/ScreenFocus.h"

// The allowed-items and scheduled-scan screens are built beside the hub in this library; once they are here, the hub
// answers their own Back delegates.
#if __has_include("screens/allowed/AvAllowedVC.h")
#include "screens/allowed/AvAllowedVC.h"
// Set at build time when the header exists. BackRelay's bases and the branches in adopt depend on
// the same macro, so they must be switched together.
#define HX_HUB_HOSTS_ALLOWED 1
#endif
#if __has_include("screens/schedule/AntivirusScheduleVC.h")
#include "screens/schedule/AntivirusPopupScheduleAddVC.h" // the screen's header holds a QPointer to its editor
#include "screens/schedule/AntivirusScheduleVC.h"
#define HX_HUB_HOSTS_SCHEDULE 1
#endif

#include <QEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// What the hub needs to know of one tool: the two names ScreenFactory finds its screen by, its
// button in the form, and the keys of the two texts on that button.
struct ToolInfo
{
    const char* storyName;
    const char* controllerID;
    const char* button; // object name of its button
    const char* titleKey;
    const char* textKey;
};

// Indexed directly with a Tool value, so the rows must stand in the order of that enum. A missing
// row would still compile and leave null names at the end.
constexpr ToolInfo kTools[AVManageVC::ToolCount] = {
    { "AntivirusQuarantine", "AntivirusQuarantineVC", "quarantineButton", "Manage_Quarantine_Title",
        "Manage_Quarantine_Text" },
    { "AntivirusSchedule", "AntivirusScheduleVC", "scheduleButton", "Manage_Schedule_Title", "Manage_Schedule_Text" },
    { "AvHistory", "AvHistory", "historyButton", "Manage_History_Title", "Manage_History_Text" },
    { "AvAllowed", "AvAllowed", "allowedButton", "Manage_Allowed_Title", "Manage_Allowed_Text" },
    { "UpdateScreen", "UpdateScreenVC", "updateButton", "Manage_Update_Title", "Manage_Update_Text" },
    { "VPN", "VpnVC", "vpnButton", "Manage_Vpn_Title", "Manage_Vpn_Text" },
};

// Gives a theme colour as "#rrggbb" for the style sheet, without its alpha; a name the theme does
// not know becomes black.
QString color(const char* name)
{
    return Theme::color(QString::fromLatin1(name)).value_or(QColor(Qt::black)).name();
}

void post(const QString& name)
{
    NotificationCenter::defaultCenter().post(name);
}

// Passes the Back of the tool screens with delegates of their own on to the hub; lives as long as its screen.
class BackRelay : public QObject
#ifdef HX_HUB_HOSTS_ALLOWED
    ,
                  public AvAllowedVCDelegate
#endif
#ifdef HX_HUB_HOSTS_SCHEDULE
    ,
                  public AntivirusScheduleVCDelegate
#endif
{
public:
    // The screen is the QObject parent and deletes the relay along with itself. The hub is only
    // pointed to, not owned.
    BackRelay(HostedScreenDelegate* hub, QObject* screen)
        : QObject(screen)
        , m_hub(hub)
    {
    }
#ifdef HX_HUB_HOSTS_ALLOWED
    void avAllowedVCClickBack(AvAllowedVC* screen) override
    {
        m_hub->hostedScreenClickBack(screen);
    }
#endif
#ifdef HX_HUB_HOSTS_SCHEDULE
    void antivirusScheduleVCBack(AntivirusScheduleVC* screen) override
    {
        m_hub->hostedScreenClickBack(screen);
    }
#endif

private:
    HostedScreenDelegate* m_hub;
};

} // namespace

AVManageVC::AVManageVC(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::AVManageVC>())
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    // The arguments fill %1 to %6 in order. The focused border is one pixel thicker and the
    // padding one pixel smaller, 1 + 14 against 2 + 13, so the content does not shift when the
    // focus arrives.
    setStyleSheet(QStringLiteral("#mainView QPushButton { text-align: left; padding: 14px 18px; border: 1px solid %1;"
                                 " border-radius: 8px; background: %2; color: %3; outline: none; }"
                                 "#mainView QPushButton:hover { border-color: %4; }"
                                 "#mainView QPushButton:focus { border: 2px solid %6; padding: 13px 17px; }"
                                 "#titleLabel { color: %3; font-size: 18pt; font-weight: bold; }"
                                 "#subtitleLabel, #toolTextLabel { color: %5; }"
                                 "#toolTitleLabel { color: %3; font-weight: bold; font-size: 11pt; }")
                      .arg(color("Border"), color("FieldBackground1"), color("Text1"), color("BtnBackground1"),
                          color("Text3"), color("FocusRing")));
    const auto buttons = {
        std::pair { m_ui->quarantineButton, &AVManageVC::clickQuarantine },
        std::pair { m_ui->scheduleButton, &AVManageVC::clickSchedule },
        std::pair { m_ui->historyButton, &AVManageVC::clickHistory },
        std::pair { m_ui->allowedButton, &AVManageVC::clickAllowed },
        std::pair { m_ui->updateButton, &AVManageVC::clickUpdate },
        std::pair { m_ui->vpnButton, &AVManageVC::clickVPN },
    };
    for (const auto& [button, action] : buttons) {
        connect(button, &QPushButton::clicked, this, action);
        // A card opens with Enter and Return as well as Space.
        button->setAutoDefault(true);
    }
    // Each tool's button holds its name and a line on what it is for.
    for (const ToolInfo& tool : kTools) {
        // The name in kTools must be the object name of a button in the form, as the pointer is
        // used straight away.
        auto* button = findChild<QPushButton*>(QString::fromLatin1(tool.button));
        auto* layout = new QVBoxLayout(button);
        layout->setContentsMargins(18, 12, 18, 12);
        layout->setSpacing(4);
        for (const char* key : { tool.titleKey, tool.textKey }) {
            auto* label = new QLabel(LocalString::forKey(QString::fromLatin1(key)), button);
            label->setObjectName(
                key == tool.titleKey ? QStringLiteral("toolTitleLabel") : QStringLiteral("toolTextLabel"));
            label->setWordWrap(true);
            // The labels lie over the button; without this they would take the mouse events meant
            // for it.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(label);
        }
        layout->addStretch();
        // The visible title belongs to a child label, so the button is given it as its own name
        // for screen readers.
        button->setAccessibleName(LocalString::forKey(QString::fromLatin1(tool.titleKey)));
        button->setMinimumHeight(84);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setCursor(Qt::PointingHandCursor);
    }
    NotificationCenter::defaultCenter().addObserver(
        this, NotificationNames::NT_OPEN_QUARANTINE, [this](const Notification&) { openQuarantine(); });
}

AVManageVC::~AVManageVC()
{
    // The observer's lambda holds this pointer, so it has to be removed before the hub is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString AVManageVC::storyName(Tool tool)
{
    return QString::fromLatin1(kTools[tool].storyName);
}

QString AVManageVC::controllerID(Tool tool)
{
    return QString::fromLatin1(kTools[tool].controllerID);
}

// Buttons

void AVManageVC::clickQuarantine()
{
    // openQuarantine hides the main view itself.
    openQuarantine();
}

void AVManageVC::clickSchedule()
{
    // open() lays a screen over the hub but leaves the main view alone, so it is hidden here
    // first.
    closeMain();
    openSchedule();
}

void AVManageVC::clickHistory()
{
    closeMain();
    openHistory();
}

void AVManageVC::clickAllowed()
{
    closeMain();
    openAllowed();
}

void AVManageVC::clickUpdate()
{
    closeMain();
    openUpdate();
}

void AVManageVC::clickVPN()
{
    closeMain();
    openVPN();
    // Posted after openVPN has returned, when the new screen already stands in its slot.
    post(NotificationNames::NT_OPEN_SCREEN_VPN);
}

// Main view

QWidget* AVManageVC::mainView() const
{
    return m_ui->mainView;
}

void AVManageVC::openMain()
{
    m_ui->mainView->show();
    // Back from a tool: the keyboard is on that tool's card again.
    ScreenFocus::enter(m_ui->mainView, findChild<QPushButton*>(QString::fromLatin1(kTools[m_lastTool].button)));
}

void AVManageVC::closeMain()
{
    m_ui->mainView->hide();
}

// Opening and closing

void AVManageVC::openQuarantine()
{
    hx::console(QStringLiteral("|AVManageVC| openQuarantine"));
    closeMain();
    // The notification can arrive while the quarantine is showing. That screen is then closed and
    // its slot emptied, and open() builds a fresh one.
    if (m_screens[Quarantine])
        closeQuarantine();
    open(Quarantine);
}

void AVManageVC::openSchedule()
{
    open(Schedule);
}

void AVManageVC::openHistory()
{
    open(History);
}

void AVManageVC::openAllowed()
{
    open(Allowed);
}

void AVManageVC::openUpdate()
{
    open(Update);
}

void AVManageVC::openVPN()
{
    open(VPN);
}

void AVManageVC::closeQuarantine()
{
    close(Quarantine);
}

void AVManageVC::closeSchedule()
{
    close(Schedule);
}

void AVManageVC::closeHistory()
{
    close(History);
}

void AVManageVC::closeAllowed()
{
    close(Allowed);
}

void AVManageVC::closeUpdate()
{
    close(Update);
}

void AVManageVC::closeVPN()
{
    close(VPN);
}

// Builds a new screen on every call; one kept from before is replaced and not shown again.
void AVManageVC::open(Tool tool)
{
    // One tool at a time: a screen asked for over another (the quarantine from a threat window over the history)
    // takes its place, so that nothing stays drawn beneath it and Back leads to the buttons.
    for (int other = 0; other < ToolCount; ++other) {
        if (other != tool)
            close(Tool(other));
    }
    // A held Update or VPN screen that was closed is replaced by the new one.
    if (QWidget* previous = m_screens[tool]) {
        // Hidden at once, because the deletion waits for the event loop and the old screen would
        // stay visible until then.
        previous->hide();
        previous->deleteLater();
    }
    QWidget* screen = ScreenFactory::instance().makeOrEmpty(storyName(tool), controllerID(tool), this);
    adopt(screen);
    m_screens[tool] = screen;
    // The screen gets the hub's whole area here, and again in resizeEvent whenever the hub changes
    // size.
    screen->setGeometry(rect());
    screen->show();
    screen->raise();
    // Kept after the tool closes, so that openMain can put the focus on its card.
    m_lastTool = tool;
    ScreenFocus::enter(screen);
}

void AVManageVC::close(Tool tool)
{
    QWidget* screen = m_screens[tool];
    if (!screen)
        return;
    screen->hide();
    // These two are only hidden. Their slots stay filled, so the widgets live on, with whatever
    // they are doing, until open() replaces them.
    if (tool == Update || tool == VPN)
        return;
    // Back reaches here from inside the screen's own button handler: it is deleted once that has returned.
    screen->deleteLater();
    // Cleared now and not at the actual deletion, so that resizeEvent and hostedScreenClickBack no
    // longer meet a screen on its way out.
    m_screens[tool] = nullptr;
}

// Makes the hub the receiver of the screen's Back. The concrete types are tried first and the
// general HostedScreen last, so a screen that fits several takes the first branch; one that fits
// none gets no delegate from here.
void AVManageVC::adopt(QWidget* screen)
{
    if (auto* quarantine = qobject_cast<AntivirusQuarantineVC*>(screen))
        quarantine->setDelegate(this);
    else if (auto* history = qobject_cast<AvHistoryVC*>(screen))
        history->setDelegate(this);
#ifdef HX_HUB_HOSTS_ALLOWED
    else if (auto* allowed = qobject_cast<AvAllowedVC*>(screen))
        allowed->setDelegate(new BackRelay(this, allowed));
#endif
#ifdef HX_HUB_HOSTS_SCHEDULE
    else if (auto* schedule = qobject_cast<AntivirusScheduleVC*>(screen))
        schedule->setDelegate(new BackRelay(this, schedule));
#endif
    else if (auto* hosted = dynamic_cast<HostedScreen*>(screen))
        hosted->setHostedScreenDelegate(this);
}

// Back

void AVManageVC::antivirusQuarantineVCClickBack(AntivirusQuarantineVC*)
{
    // Closing leaves m_lastTool as it is, so openMain still finds the card of the tool just left.
    closeQuarantine();
    openMain();
}

void AVManageVC::antivirusScheduleVCBack(QWidget*)
{
    closeSchedule();
    openMain();
}

void AVManageVC::avHistoryVCClickBack(AvHistoryVC*)
{
    closeHistory();
    openMain();
}

void AVManageVC::avAllowedVCClickBack(QWidget*)
{
    closeAllowed();
    openMain();
}

void AVManageVC::updateScreenVCClickBack(QWidget*)
{
    closeUpdate();
    openMain();
}

void AVManageVC::vpnVCClickBack(QWidget*)
{
    closeVPN();
    openMain();
    // Comes last, when the VPN screen is hidden and the buttons are showing again.
    post(NotificationNames::OPEN_CREDENTIALS);
}

// Finds the tool by comparing the screen with the slots and hands over to that tool's Back method.
// A screen that stands in no slot, such as one already replaced, is ignored.
void AVManageVC::hostedScreenClickBack(QWidget* screen)
{
    // An empty slot is null too, so a null screen would match the first tool that is not open.
    if (!screen)
        return;
    if (screen == m_screens[Schedule])
        antivirusScheduleVCBack(screen);
    else if (screen == m_screens[Allowed])
        avAllowedVCClickBack(screen);
    else if (screen == m_screens[Update])
        updateScreenVCClickBack(screen);
    else if (screen == m_screens[VPN])
        vpnVCClickBack(screen);
    else if (screen == m_screens[Quarantine])
        antivirusQuarantineVCClickBack(nullptr);
    else if (screen == m_screens[History])
        avHistoryVCClickBack(nullptr);
}

// Leaving the tab

void AVManageVC::viewWillDisappear()
{
    // Runs through every tool, since Update and VPN can still hold a hidden screen. The main view
    // comes last, so the tab starts with its buttons when it is shown again.
    closeUpdate();
    closeAllowed();
    closeHistory();
    closeSchedule();
    closeQuarantine();
    closeVPN();
    openMain();
}

// A parent change can put the hub into a stack or take it out, and a show checks once more.
// watchStack returns early when the stack is the same, so repeated calls do not add connections.
// The base class still gets the event.
bool AVManageVC::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchStack();
    return QWidget::event(event);
}

// The tab is left when the dashboard's stack shows another page. Hide events cannot tell that apart from the window
// being hidden or minimised, which must keep the open screens.
void AVManageVC::watchStack()
{
    auto* stack = qobject_cast<QStackedWidget*>(parentWidget());
    if (stack == m_stack)
        return;
    // Without this, page changes in the former stack would go on closing the tools here. When the
    // new parent is no stacked widget, m_stack becomes null and nothing is watched.
    if (m_stack)
        disconnect(m_stack, nullptr, this, nullptr);
    m_stack = stack;
    if (m_stack)
        connect(m_stack, &QStackedWidget::currentChanged, this, &AVManageVC::stackChanged);
}

void AVManageVC::stackChanged()
{
    // The signal also comes when the stack turns to the hub itself, and then nothing is to be
    // closed.
    if (m_stack && m_stack->currentWidget() != this)
        viewWillDisappear();
}

// Gives the main view and each screen in a slot the hub's full area. Hidden ones are included, so
// the buttons have the right size when Back shows them.
void AVManageVC::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_ui->mainView->setGeometry(rect());
    for (QWidget* screen : m_screens) {
        if (screen)
            screen->setGeometry(rect());
    }
}
