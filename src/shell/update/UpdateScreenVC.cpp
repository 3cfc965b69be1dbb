/*
 * Fills the labels of the update page and answers its buttons. The constructor builds the form,
 * wires the buttons and ends in viewDidLoad, which writes the labels and subscribes to two
 * notifications that refresh the definitions labels later. The definitions version is read on a
 * worker thread and the application check answers through a callback; both come back holding a
 * QPointer, so an answer that outlives the screen is dropped. Label texts are built by static
 * functions from plain values, separate from the code that puts them on the widgets.
 */
#include "shell/update/UpdateScreenVC.h"

#include "ui_UpdateScreenVC.h"

#include "engine/bridge/AvManager.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/DateUtils.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "foundation/TextHelpers.h"
#include "platform/Background.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "uikit/ScreenFactory.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/window/LeaveButton.h"

#include <QDateTime>
#include <QDialog>

namespace {

QString text(const char* key)
{
    return LocalString::forKey(QLatin1String(key));
}

void console(const QString& line)
{
    hx::console(line);
}

// Draws what follows the label's first colon (or full-width colon) in the darkest text colour. ("Text2" is white in
// this theme, made for the help overlay's dark background, and would vanish on this screen; the accent colour would
// make the value look like a link, which it is not.)
void colorValue(QLabel* label)
{
    // With "Version: 1.2" the parts are "Version" and " 1.2"; the second, leading space included,
    // is the word that gets coloured.
    QStringList parts = label->text().split(u':');
    if (parts.size() < 2)
        parts = label->text().split(QChar(0xFF1A));
    // Neither kind of colon is in the text, so there is no value to pick out and the label keeps
    // its colour.
    if (parts.size() < 2)
        return;
    if (const std::optional<QColor> color = Theme::color(QStringLiteral("Text1")))
        UiHelpers::colorSpecificWord(label, parts.at(1), *color);
}

} // namespace

UpdateScreenVC::Services UpdateScreenVC::Services::real()
{
    Services services;
    services.definitionsVersion = []() { return AvManager::defaultInstance().getDefinitionsVersion(); };
    services.checkForUpdate = [](AppUpdateManager::CheckCompletion completion) {
        AppUpdateManager::sharedManager().checkForUpdateWithCompletion(std::move(completion));
    };
    // The division by a double keeps the fraction: 1500 ms becomes 1.5 s. It must be in the same
    // unit as the stored time of the last update, because lastUpdateText subtracts one from the
    // other.
    services.now = []() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    return services;
}

UpdateScreenVC::UpdateScreenVC(Services services, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::UpdateScreenVC>())
    , m_services(std::move(services))
{
    // Creates the child widgets, so it has to come before anything that reaches through m_ui.
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    connect(m_ui->backButton, &QPushButton::clicked, this, &UpdateScreenVC::clickBack);
    LeaveButton::mark(m_ui->backButton);
    UiHelpers::useBackButtonLook(m_ui->backButton);
    connect(m_ui->checkNewDefinitionsBoxButton, &BoxButton::clicked, this, &UpdateScreenVC::clickCheckNewDefinitions);
    connect(m_ui->updateAppBoxButton, &BoxButton::clicked, this, &UpdateScreenVC::clickUpdateApp);
    // Comes last because it writes to the labels and already calls m_services.
    viewDidLoad();
}

UpdateScreenVC::~UpdateScreenVC()
{
    // The observers capture a plain this, so they have to be gone before the members they use are
    // destroyed; the destructor body runs ahead of that.
    unsubscribeNotifications();
}

void UpdateScreenVC::viewDidLoad()
{
    console(QStringLiteral("-[UpdateScreenVC viewDidLoad]"));
    refreshUILabelDefinitionsVersion();
    subscribeNotifications();

    const AppStorageManager& store = AppStorageManager::sharedManager();
    m_ui->labelUpdateFrequency->setText(
        frequencyText(store.getAvDefinitionAutoupdatePeriodDaysHours(), store.avDefinitionsAutoupdate()));
    // Until the check answers it says so, not that the latest version is installed.
    showUpdateStatus(std::nullopt);
    // Must follow the "checking" text: if the check answers at once, the other order would
    // overwrite its result.
    updateCheck();
    refreshLastUpdate();
    m_ui->labelSoftwareVersion->setText(softwareVersionText(AppConfig::appVersion()));

    // Works on the text the label holds at this moment, so it has to follow the setText calls
    // above.
    colorValue(m_ui->labelUpdateFrequency);
    colorValue(m_ui->labelSoftwareVersion);
}

void UpdateScreenVC::subscribeNotifications()
{
    // Both observers are registered under this, which is the key that lets
    // unsubscribeNotifications remove them in one call.
    auto& center = NotificationCenter::defaultCenter();
    // Posted on the thread that ran the update; delivered here on the GUI thread.
    center.addObserver(
        this, NotificationNames::kAvUpdateEnd, [this](const Notification&) { handleAvUpdateEndNotification(); });
    // New definitions show once the engine has loaded them.
    center.addObserver(this, NotificationNames::kAvEngineReinitialized,
        [this](const Notification&) { refreshUILabelDefinitionsVersion(); });
}

void UpdateScreenVC::unsubscribeNotifications()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void UpdateScreenVC::handleAvUpdateEndNotification()
{
    console(QStringLiteral("|UpdateScreenVC| NT_AV_UPDATE_END"));
    refreshUILabelDefinitionsVersion();
    refreshLastUpdate();
}

QString UpdateScreenVC::frequencyText(int periodHours, bool autoupdate)
{
    // QString::arg fills numbered markers, so the text found for the hours key has to contain one
    // such as %1, although the key itself spells %d. The outer arg takes both strings in one call,
    // so a marker inside the first is not filled by the second.
    QString frequency = QStringLiteral("%1 %2").arg(text("ManageUpdates_InitializeComponent_Update_frequency_"),
        text("popSettings_InitializeComponent_Every_%d_hours").arg(periodHours));
    // Appended without a space, so any gap before it has to be part of the localised text.
    if (autoupdate)
        frequency += text("and_on_service_startup");
    return frequency;
}

QString UpdateScreenVC::lastUpdateText(double now, double lastUpdate)
{
    const QString label = text("ManageUpdates_InitializeComponent_Definition_last_update_");
    // No update ever succeeded: no age to show.
    if (lastUpdate <= 0)
        return QStringLiteral("%1 %2").arg(label, text("ManageUpdates_InitializeComponent_Definition_never_updated"));
    // A last update stored in the future (a clock set back) reads as just now.
    const double seconds = qMax(0.0, now - lastUpdate);
    // The cast drops the fraction of a second. It relies on the clamp above, since a negative
    // double has no defined value as an unsigned integer.
    const DateUtils::DaysHoursMinutes age = DateUtils::convertSeconds(quint64(seconds));
    QStringList parts;
    if (age.days > 0)
        parts << TextHelpers::countOf(age.days, TextHelpers::TimeUnit::Day);
    // Zero hours are still listed once there are days: 1 day, 0 hours, 5 minutes gives all three
    // parts, while 0 days, 0 hours, 5 minutes gives the minutes alone.
    if (age.days > 0 || age.hours > 0)
        parts << TextHelpers::countOf(age.hours, TextHelpers::TimeUnit::Hour);
    // Added without a condition, so the list is not empty even for an age of a few seconds, which
    // shows as zero minutes.
    parts << TextHelpers::countOf(age.minutes, TextHelpers::TimeUnit::Minute);
    const QString duration = parts.join(u' ');
    return QStringLiteral("%1 %2").arg(label, duration);
}

QString UpdateScreenVC::softwareVersionText(const QString& version)
{
    return QStringLiteral("%1 %2").arg(text("ManageUpdates_InitializeComponent_Antivirus_software_version_"), version);
}

QString UpdateScreenVC::definitionsVersionText(const std::optional<QString>& version)
{
    // A missing version and an empty one read the same: no definitions.
    const QString shown = version && !version->isEmpty() ? *version : text("UpdateScreen_no_definitions");
    return QStringLiteral("%1: %2").arg(text("ManageHistory_ManageHistory_Definition_version"), shown);
}

QString UpdateScreenVC::statusText(std::optional<AppUpdateManager::CheckResult> result)
{
    // The empty case is tested first because the later ones dereference result. Whatever is
    // neither UpdateFound nor NoUpdate falls through to the failure text.
    const char* key = !result                                   ? "update_checking_short"
        : *result == AppUpdateManager::CheckResult::UpdateFound ? "update_found_short"
        : *result == AppUpdateManager::CheckResult::NoUpdate
        ? "ManageUpdates_InitializeComponent_Current_version_installed"
        : "update_check_failed_short";
    return QStringLiteral("%1 %2").arg(text("ManageUpdates_InitializeComponent_Update_status_"), text(key));
}

void UpdateScreenVC::refreshUILabelDefinitionsVersion()
{
    // Without a reader there is nothing to wait for, so the label is set right here, with no trip
    // through the worker.
    if (!m_services.definitionsVersion) {
        m_ui->labelDefinitionVersion->setText(definitionsVersionText(std::nullopt));
        return;
    }
    QPointer<UpdateScreenVC> self(this);
    // A copy, so that the worker does not reach into m_services of a screen that may be deleted
    // while the engine is still answering.
    const auto read = m_services.definitionsVersion;
    // The engine may be busy re-initialising: ask off the GUI thread.
    background::run([self, read]() {
        const std::optional<QString> version = read();
        // The pointer is tested back on the GUI thread, where widgets are also destroyed, so the
        // screen cannot vanish between the test and the setText.
        mainQueue::async([self, version]() {
            if (self)
                self->m_ui->labelDefinitionVersion->setText(definitionsVersionText(version));
        });
    });
}

void UpdateScreenVC::refreshLastUpdate()
{
    // Without a clock now is 0; a stored update time then lies in the future and lastUpdateText
    // shows an age of zero.
    const double now = m_services.now ? m_services.now() : 0;
    const double last = AppStorageManager::sharedManager().getLastAntivirusDefintionsUpdate();
    console(QStringLiteral("\tlast update at: %1").arg(last, 0, 'f', 6));
    // When there was no update, now stands in for the missing time, so the log says 0 and not the
    // seconds since 1970.
    console(QStringLiteral("\tseconds from last update: %1").arg(qMax(0.0, now - (last <= 0 ? now : last)), 0, 'f', 6));
    m_ui->labelDefintionLastLabel->setText(lastUpdateText(now, last));
}

void UpdateScreenVC::updateCheck()
{
    // Without a checker the status label stays at the text viewDidLoad gave it.
    if (!m_services.checkForUpdate)
        return;
    QPointer<UpdateScreenVC> self(this);
    // Only the result is used; the accompanying string is ignored.
    m_services.checkForUpdate([self](AppUpdateManager::CheckResult result, const QString&) {
        if (self)
            self->showUpdateStatus(result);
    });
}

void UpdateScreenVC::showUpdateStatus(std::optional<AppUpdateManager::CheckResult> result)
{
    m_ui->labelUpdateStatus->setText(statusText(result));
}

void UpdateScreenVC::clickCheckNewDefinitions()
{
    console(QStringLiteral("-[UpdateScreenVC clickCheckNewDefinitions:]"));
    // The sheet starts the update and claims the engine's updating flag itself.
    openSheet(QStringLiteral("UpdateScreen"), QStringLiteral("UpdateDefinitionsVC"));
}

void UpdateScreenVC::clickUpdateApp()
{
    console(QStringLiteral("-[UpdateScreenVC clickUpdateApp:]"));
    openSheet(QStringLiteral("Update"), QStringLiteral("UpdateAppVC"));
}

void UpdateScreenVC::openSheet(const QString& storyName, const QString& controllerID)
{
    // One sheet at a time: it is window-modal, so this is only a second click that arrived before it showed.
    if (m_sheet && m_sheet->isVisible())
        return;
    QWidget* made = ScreenFactory::instance().make(storyName, controllerID);
    auto* sheet = qobject_cast<QDialog*>(made);
    // Covers both a factory that made nothing and one that made a widget that is no dialog;
    // deleting a null pointer is harmless, so one path serves both.
    if (!sheet) {
        delete made;
        console(QStringLiteral("|UpdateScreenVC| no sheet %1 of %2").arg(controllerID, storyName));
        return;
    }
    // Both sheets delete themselves once dismissed.
    sheet->setParent(window(), Qt::Dialog);
    // A QPointer, so it turns null when the sheet deletes itself and the next click builds a new
    // one.
    m_sheet = sheet;
    // open() returns at once, unlike exec(), so the click handler is not held up while the sheet
    // is showing.
    sheet->open();
}

void UpdateScreenVC::clickBack()
{
    console(QStringLiteral("-[UpdateScreenVC clickBack:]"));
    // Members are read again after this call returns, so the delegate must not delete the screen
    // inside it; deleteLater() is fine.
    if (m_delegate)
        m_delegate->updateScreenVCClickBack(this);
    if (m_hostedDelegate)
        m_hostedDelegate->hostedScreenClickBack(this);
    // Posted whether or not a delegate is set, so a screen without a host still announces that it
    // wants to close.
    NotificationCenter::defaultCenter().post(NotificationNames::NT_HIDE_UPDATE);
}
