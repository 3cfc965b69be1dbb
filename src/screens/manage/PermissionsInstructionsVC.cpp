/*
 * Shows how to grant file access and keeps testing for it, asking the system through the four
 * functions of a Probe, which a caller can replace. Timer ticks and the button share one check,
 * which posts the notification on a change to granted and rereads the folder list while access is
 * refused. The timer starts in the constructor, stops when the panel is taken out of view and
 * starts again when it is shown.
 */
#include "screens/manage/PermissionsInstructionsVC.h"

#include "ui_PermissionsInstructionsVC.h"

#include "foundation/AppHelper.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "uikit/Images.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"

#include <QDir>
#include <QHideEvent>
#include <QShowEvent>

namespace {

void logGui(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("GUI"), level, text);
}

// An unknown name falls back to black, so the style sheet gets a valid "#rrggbb" value, "#000000"
// in that case.
QString color(const char* name)
{
    return Theme::color(QString::fromLatin1(name)).value_or(QColor(Qt::black)).name();
}

} // namespace

PermissionsInstructionsVC::Probe PermissionsInstructionsVC::defaultProbe()
{
    Probe probe;
    probe.hasFullDiskPermission = []() { return AppHelper::sharedManager().hasFullDiskPermission(); };
    probe.unreachableFolders = []() { return AppHelper::sharedManager().unreachableFolders(); };
    probe.openPrivacySettings = []() { return AppHelper::sharedManager().openPrivacySettings(); };
    probe.openSettings = []() { return AppHelper::sharedManager().openSettings(); };
    return probe;
}

PermissionsInstructionsVC::PermissionsInstructionsVC(QWidget* parent)
    : PermissionsInstructionsVC(defaultProbe(), parent)
{
}

PermissionsInstructionsVC::PermissionsInstructionsVC(Probe probe, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::PermissionsInstructionsVC>())
    , m_probe(std::move(probe))
{
    logGui(hx::LogLevel::Info, QStringLiteral("-[PermissionsInstructionsVC viewDidLoad]"));
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    UiHelpers::useKitButtonLook(this);
    // The id selectors outrank the plain QLabel rule, so the intro and step labels get %2 and the
    // folder list gets %3.
    setStyleSheet(
        QStringLiteral("QLabel { color: %1; } #introLabel, #step2Label { color: %2; } #foldersLabel { color: %3; }"
                       "#commandsLabel { background: %4; border: 1px solid %5; border-radius: 6px;"
                       " padding: 8px; }")
            .arg(color("Text1"), color("Text3"), color("Risk_level_High"), color("FieldBackground1"), color("Border")));
    // Needs both the widgets from setupUi and m_probe, which the folder list asks at once.
    initializeSubviews();
    connect(m_ui->openPrivacyButton, &QPushButton::clicked, this, &PermissionsInstructionsVC::clickOpenPrivacy);
    m_permissionCheckingTimer.setInterval(3000);
    connect(&m_permissionCheckingTimer, &QTimer::timeout, this,
        &PermissionsInstructionsVC::handleTimerTickCheckPermissions);
    m_permissionCheckingTimer.start();
}

PermissionsInstructionsVC::~PermissionsInstructionsVC() = default;

void PermissionsInstructionsVC::initializeSubviews()
{
    const QString picture = Images::path(QStringLiteral("SystemSettings_FullDiskAccess-background"));
    m_ui->systemSettingsBackground->setPixmap(QIcon(picture).pixmap(QSize(320, 200)));
    m_ui->commandsLabel->setText(QStringLiteral("flatpak override --user --filesystem=home %1\nls -ld \"$HOME\"")
                                     .arg(QString::fromLatin1(hx::kBundleIdentifier)));
    refreshFolders();
}

void PermissionsInstructionsVC::refreshFolders()
{
    // A probe without this function counts as nothing out of reach, which hides the label.
    QStringList folders = m_probe.unreachableFolders ? m_probe.unreachableFolders() : QStringList();
    for (QString& folder : folders)
        folder = QDir::toNativeSeparators(folder);
    m_ui->foldersLabel->setText(folders.join(u'\n'));
    m_ui->foldersLabel->setVisible(!folders.isEmpty());
}

// Posts once for each change from refused to granted; the first check counts as a change when access is granted.
void PermissionsInstructionsVC::handleTimerTickCheckPermissions()
{
    // A missing function counts as refused. The answers refused, granted, granted, refused,
    // granted post twice: at the second and at the fifth.
    const bool allowed = m_probe.hasFullDiskPermission && m_probe.hasFullDiskPermission();
    const bool firstCheck = !m_checkedOnce;
    m_checkedOnce = true;
    if (allowed && (!m_permissionsAllowedPreviousState || firstCheck)) {
        m_permissionsAllowedPreviousState = true;
        NotificationCenter::defaultCenter().post(NotificationNames::NT_HIDE_PERMISSION_INSTRUCTIONS);
    } else if (!allowed && m_permissionsAllowedPreviousState) {
        m_permissionsAllowedPreviousState = false;
    }
    // Only a local is read after a post, since its receiver may already have removed the panel;
    // the folder list is touched on refusal alone.
    if (!allowed)
        refreshFolders();
}

// This desktop has no settings page that grants file access, so the button checks again at once after trying.
void PermissionsInstructionsVC::clickOpenPrivacy()
{
    const QString method = QStringLiteral("-[PermissionsInstructionsVC clickOpenPrivacy:]");
    logGui(hx::LogLevel::Debug, method);
    // The general settings are tried only when the privacy page failed to open or has no function;
    // the recheck below runs whatever came of it.
    if (!(m_probe.openPrivacySettings && m_probe.openPrivacySettings())) {
        hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("GUI"), hx::LogLevel::Error,
            QStringLiteral("%1: Error: \"Opening System Privacy Settings/Preferences failed.\".").arg(method));
        if (!(m_probe.openSettings && m_probe.openSettings()))
            hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("GUI"), hx::LogLevel::Error,
                QStringLiteral("%1: Error: \"Opening System Settings/Preferences failed.\".").arg(method));
    }
    handleTimerTickCheckPermissions();
}

void PermissionsInstructionsVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Starting a running timer would begin its 3 seconds afresh, so it is left alone; after a
    // pause the first check comes a full interval later.
    if (!m_permissionCheckingTimer.isActive())
        m_permissionCheckingTimer.start();
}

void PermissionsInstructionsVC::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window keeps polling; a panel taken out of view stops.
    if (event->spontaneous())
        return;
    logGui(hx::LogLevel::Info, QStringLiteral("-[PermissionsInstructionsVC viewWillDisappear]"));
    // The flags keep their values, so a panel that has posted stays silent when shown again until
    // a check finds access refused and a later one granted.
    m_permissionCheckingTimer.stop();
}
