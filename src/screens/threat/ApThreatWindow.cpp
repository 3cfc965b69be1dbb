#include "screens/threat/ApThreatWindow.h"

#include "ui_ApThreatWindow.h"

#include "engine/quarantine/AntivirusUtils.h"
#include "engine/quarantine/ThreatFileActions.h"
#include "engine/quarantine/ThreatRecord.h"
#include "engine/quarantine/UnresolvedThreats.h"
#include "foundation/AppStorageManager.h"
#include "foundation/HXAppProtocol.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Background.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "uikit/Images.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QUrl>
#include <QWindow>

#include <algorithm>

namespace {

void console(const QString& text)
{
    hx::console(text);
}

// The copy Remove and Ignore act on: the record's, else the quarantine folder's entry named after the file.
QString quarantinedCopyOf(const QVariantMap& record, bool fallBackToName)
{
    const QString copy = record.value(ThreatRecord::QURANTINED_FILE_PATH).toString();
    if (!copy.isEmpty() || !fallBackToName)
        return copy;
    const QString home = record.value(ThreatRecord::FILE_PATH).toString();
    return AntivirusUtils::getPathForQuarantinedItemNamed(QFileInfo(home).fileName());
}

// Ignore's file work, on a worker thread: puts the copy back at the record's path, which also forgets the record.
ThreatFileActions::Status restoreIgnored(const QVariantMap& record)
{
    console(
        QStringLiteral("|APThreatReportVC| clickIgnore. selected path: %1")
            .arg(QUrl::fromLocalFile(record.value(ThreatRecord::FILE_PATH).toString()).toString(QUrl::FullyEncoded)));
    const ThreatFileActions::Outcome outcome = ThreatFileActions::restore(record);
    switch (outcome.status) {
    case ThreatFileActions::Status::Done:
        console(QStringLiteral("|APThreatReportVC| clickIgnore. successfully"));
        break;
    case ThreatFileActions::Status::Unreadable:
        console(QStringLiteral("|APThreatReportVC| clickIgnore: cannot load file (%1)").arg(outcome.reason));
        break;
    case ThreatFileActions::Status::Refused:
    case ThreatFileActions::Status::CopyFailed:
        // Nothing was written (a file standing at the path now is never replaced): the copy and its record stay.
        console(QStringLiteral("|APThreatReportVC| clickIgnore. cannot write file (%1)").arg(outcome.reason));
        break;
    case ThreatFileActions::Status::RemoveFailed:
        console(QStringLiteral("|APThreatReportVC| clickIgnore. cannot remove file (%1)").arg(outcome.reason));
        break;
    }
    return outcome.status;
}

// Enough of a folder's name to recognise it within the window's width.
constexpr int kLongestShownWord = 48;

} // namespace

ApThreatWindow::ApThreatWindow(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ApThreatWindow>())
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    // A floating tool window: no task-bar entry of its own, above other windows, shown with the main window hidden.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Closing deletes it, so the navigator's mark of an open threat window always clears.
    setAttribute(Qt::WA_DeleteOnClose);
    m_ui->threatIconLabel->setPixmap(Images::icon(QStringLiteral("threat_blocked")).pixmap(40, 40));
    connect(m_ui->closeCloseButton, &QAbstractButton::clicked, this, &ApThreatWindow::clickClose);
    connect(m_ui->removeBoxButton, &BoxButton::clicked, this, &ApThreatWindow::clickRemove);
    connect(m_ui->quarantineBoxButton, &BoxButton::clicked, this, &ApThreatWindow::clickQuarantine);
    connect(m_ui->ignoreBoxButton, &BoxButton::clicked, this, &ApThreatWindow::clickIgnore);
    connect(m_ui->showListBoxButton, &BoxButton::clicked, this, &ApThreatWindow::clickShowList);
    // Escape does what the window's × does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_ui->closeCloseButton, &QAbstractButton::click);
}

ApThreatWindow::~ApThreatWindow() = default;

void ApThreatWindow::setThreat(const QVariantMap& record)
{
    m_threat = record;
    const QString path = ThreatRecord::shownPath(record);
    showPath(path, path);
    m_leftInPlace = record.value(ThreatRecord::ACTION_RESULT).toString() != QStringLiteral("Done");
    // Nothing of a threat left in place is in the quarantine, and another user's file is never deleted here.
    m_ui->quarantineBoxButton->setVisible(!m_leftInPlace);
    m_ui->removeBoxButton->setVisible(!m_leftInPlace || UnresolvedThreats::mayRemove(record));
    if (m_leftInPlace)
        showLeftBecause(QStringLiteral("ApThreat_LeftBecause"), record);
    else
        m_ui->reasonLabel->hide();
}

void ApThreatWindow::showPath(const QString& text, const QString& path)
{
    m_ui->filePathLabel->setToolTip(UiHelpers::plainToolTip(path));
    m_ui->filePathLabel->setText(m_ui->filePathLabel->fontMetrics().elidedText(text, Qt::ElideMiddle, width() - 40));
}

void ApThreatWindow::setOthersSummary(const OthersThreatsSummary& summary)
{
    setObjectName(QStringLiteral("OthersThreatsWindow"));
    m_threat = summary.newest;
    m_leftInPlace = true;
    m_takesKeyboard = summary.takesKeyboard;
    setAttribute(Qt::WA_ShowWithoutActivating, !m_takesKeyboard);
    for (QWidget* answer : { static_cast<QWidget*>(m_ui->removeBoxButton),
             static_cast<QWidget*>(m_ui->quarantineBoxButton), static_cast<QWidget*>(m_ui->ignoreBoxButton) })
        answer->hide();
    m_ui->showListBoxButton->show();
    m_ui->reasonLabel->hide();
    const QString count = QString::number(summary.count);
    setSubtitle(LocalString::forCount(QStringLiteral("OthersThreats_title"), summary.count).arg(count));
    setDetails(QStringLiteral("OthersThreats_description"));
    const QString folders = summary.folders.join(QStringLiteral(", "));
    // One pass of arg(): a "%2" in a folder's name stays as it is.
    const QString where = summary.moreFolders > 0
        ? LocalString::forCount(QStringLiteral("OthersThreats_folders_more"), summary.moreFolders)
              .arg(folders, QString::number(summary.moreFolders))
        : LocalString::forKey(QStringLiteral("OthersThreats_folders")).arg(folders);
    // A folder's name as long as Linux allows would not wrap, and would widen the window past the screen.
    m_ui->foldersLabel->setText(UiHelpers::elideLongWords(where, kLongestShownWord));
    m_ui->foldersLabel->setToolTip(UiHelpers::plainToolTip(folders));
    m_ui->foldersLabel->show();
    const QString newest = ThreatRecord::shownPath(summary.newest);
    showPath(LocalString::forKey(QStringLiteral("OthersThreats_newest")).arg(newest), newest);
}

void ApThreatWindow::showLeftBecause(const QString& key, const QVariantMap& failed)
{
    QString why = ThreatRecord::failureText(failed);
    if (why.isEmpty())
        why = LocalString::forKey(QStringLiteral("Threat_reason_Unknown"));
    m_ui->reasonLabel->setText(LocalString::forKey(key).arg(why));
    m_ui->reasonLabel->show();
}

void ApThreatWindow::setSubtitle(const QString& text)
{
    UiHelpers::setTextKey(m_ui->subtitleTextField, text);
    // The window list, Alt+Tab and screen readers announce what the window says.
    setWindowTitle(m_ui->subtitleTextField->text());
    // A long headline (a large count, a longer language) wraps, and the window grows to hold it.
    if (const int needed = heightForWidth(width()); needed > height())
        resize(width(), needed);
    // A further detection brings the window up again, also where the window manager ignores "stay on top"; a summary
    // of other users' threats stays where it is, however many more come.
    if (isVisible() && objectName() != QStringLiteral("OthersThreatsWindow"))
        raise();
}

void ApThreatWindow::setDetails(const QString& text)
{
    UiHelpers::setTextKey(m_ui->detailsTextField, text);
}

void ApThreatWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeBelowOtherThreatWindows();
    raise();
    if (!m_takesKeyboard)
        return;
    // The keyboard comes to the window, on its harmless ×: no answer is given by a key meant for another window.
    activateWindow();
    m_ui->closeCloseButton->setFocus(Qt::ActiveWindowFocusReason);
}

void ApThreatWindow::placeBelowOtherThreatWindows()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    int top = area.top() + 24;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != this && widget->isVisible() && qobject_cast<ApThreatWindow*>(widget))
            top = std::max(top, widget->frameGeometry().bottom() + 12);
    }
    move(area.right() - width() - 24, std::min(top, std::max(area.top(), area.bottom() - height())));
}

void ApThreatWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Theme::color(QStringLiteral("Border2")).value_or(QColor(Qt::gray)));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ApThreatWindow::mousePressEvent(QMouseEvent* event)
{
    // Moved by its background, like any window without a title bar.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove())
        return;
    QWidget::mousePressEvent(event);
}

void ApThreatWindow::clickClose()
{
    console(QStringLiteral("ApThreatWindow - clickClose"));
    close();
}

void ApThreatWindow::clickRemove()
{
    if (m_leftInPlace) {
        removeLeftInPlace();
        return;
    }
    if (quarantinedCopyOf(m_threat, false).isEmpty()) {
        console(QStringLiteral("|ApThreatWindow| clickRemove: the threat has no quarantined copy"));
    } else {
        // Drops the record only once the copy is gone.
        const ThreatFileActions::Outcome outcome = ThreatFileActions::deleteCopy(m_threat);
        if (!outcome.ok())
            console(QStringLiteral("|ApThreatWindow| clickRemove: cannot remove file (%1)").arg(outcome.reason));
    }
    close();
}

void ApThreatWindow::clickQuarantine()
{
    close();
    if (HXAppProtocol* app = HXAppProtocol::current())
        app->transformAppToForeground();
    NotificationCenter::defaultCenter().post(NotificationNames::NT_OPEN_QUARANTINE);
}

void ApThreatWindow::clickShowList()
{
    close();
    if (HXAppProtocol* app = HXAppProtocol::current())
        app->transformAppToForeground();
    NotificationCenter::defaultCenter().post(NotificationNames::NT_OPEN_UNRESOLVED_THREATS);
}

void ApThreatWindow::clickIgnore()
{
    if (m_busy)
        return;
    if (m_leftInPlace) {
        ignoreLeftInPlace();
        return;
    }
    QVariantMap record = m_threat;
    record.insert(ThreatRecord::QURANTINED_FILE_PATH, quarantinedCopyOf(m_threat, true));
    // Set before the file comes back, so active protection does not take it again when it sees it appear.
    AppStorageManager::sharedManager().setAntivirusLastIgnoredPath(record.value(ThreatRecord::FILE_PATH).toString());
    setBusy(true);
    background::run([record, window = QPointer<ApThreatWindow>(this)]() {
        const ThreatFileActions::Status status = restoreIgnored(record);
        const QString path = record.value(ThreatRecord::FILE_PATH).toString();
        mainQueue::async([window, status, path]() {
            // A file that did not come back is not ignored: active protection must take it again when it appears.
            const bool restored
                = status == ThreatFileActions::Status::Done || status == ThreatFileActions::Status::RemoveFailed;
            AppStorageManager& store = AppStorageManager::sharedManager();
            if (!restored && store.antivirusLastIgnoredPath() == path)
                store.setAntivirusLastIgnoredPath(QString());
            if (window)
                window->finishIgnore(status == ThreatFileActions::Status::Unreadable);
        });
    });
}

void ApThreatWindow::removeLeftInPlace()
{
    if (m_busy)
        return;
    setBusy(true);
    background::run([record = m_threat, window = QPointer<ApThreatWindow>(this)]() {
        // Only the file that was found, and only this user's (ThreatFileActions).
        const ThreatFileActions::Outcome outcome = ThreatFileActions::remove(record);
        if (outcome.ok())
            UnresolvedThreats::resolve(record);
        else
            console(QStringLiteral("|ApThreatWindow| clickRemove: cannot remove file (%1)").arg(outcome.reason));
        const QVariantMap failed = outcome.ok() ? QVariantMap() : ThreatFileActions::failedRecord(outcome);
        mainQueue::async([window, failed]() {
            if (!window)
                return;
            window->setBusy(false);
            if (failed.isEmpty()) {
                window->close();
                return;
            }
            window->m_ui->removeBoxButton->hide();
            window->showLeftBecause(QStringLiteral("ApThreat_RemoveFailed"), failed);
        });
    });
}

void ApThreatWindow::ignoreLeftInPlace()
{
    // The file stays; active protection leaves its path alone as after any Ignore, and it no longer counts as
    // unresolved.
    AppStorageManager::sharedManager().setAntivirusLastIgnoredPath(m_threat.value(ThreatRecord::FILE_PATH).toString());
    background::run([record = m_threat]() { UnresolvedThreats::resolve(record); });
    close();
}

void ApThreatWindow::finishIgnore(bool copyUnreadable)
{
    setBusy(false);
    if (!copyUnreadable)
        close();
}

void ApThreatWindow::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget* answer :
        { static_cast<QWidget*>(m_ui->removeBoxButton), static_cast<QWidget*>(m_ui->quarantineBoxButton),
            static_cast<QWidget*>(m_ui->ignoreBoxButton), static_cast<QWidget*>(m_ui->closeCloseButton) })
        answer->setEnabled(!busy);
}
