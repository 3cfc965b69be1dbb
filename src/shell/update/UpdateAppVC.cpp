/*
 * Drives the update sheet through its states: waiting for the check, a version on offer, or a
 * plain message with OK. The check's answer chooses between the offer and a message, and a failed
 * update leads back to a message. m_versionToUpdate is filled only while a version is on offer,
 * and the skip box stores that value. Every way of closing runs through closeSheet() and done(),
 * and hiding passes through setVisible(), where the popup blocks are called.
 */
#include "shell/update/UpdateAppVC.h"

#include "ui_UpdateAppVC.h"

#include "foundation/AppStorageManager.h"
#include "foundation/HXNavigation.h"
#include "foundation/LocalString.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "shell/update/AppUpdateManager.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"

#include <QMouseEvent>
#include <QPointer>

namespace {

void logGui(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("GUI"), hx::LogLevel::Debug, text);
}

} // namespace

UpdateAppVC::UpdateAppVC(AppUpdateManager& updates, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::UpdateAppVC>())
    , m_updates(updates)
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    setWindowModality(Qt::WindowModal);
    connect(m_ui->btnYes, &BoxButton::clicked, this, &UpdateAppVC::clickYes);
    connect(m_ui->btnNo, &BoxButton::clicked, this, &UpdateAppVC::clickNo);
    connect(m_ui->buttonOk, &BoxButton::clicked, this, &UpdateAppVC::clickClose);
    connect(m_ui->skipThisVersionCheckBox, &QCheckBox::clicked, this, &UpdateAppVC::clickSkipThisVersion);
    // Until the check answers: only the way out.
    m_ui->btnYes->hide();
    m_ui->btnNo->hide();
    m_ui->buttonOk->hide();
    m_ui->skipThisVersionCheckBox->hide();
}

UpdateAppVC::~UpdateAppVC() = default;

UpdateAppVC* UpdateAppVC::makeChecking()
{
    auto* sheet = new UpdateAppVC(AppUpdateManager::sharedManager());
    // Set before the check starts; the caller gets a sheet that needs no deleting once it has been
    // dismissed through done().
    sheet->setDeleteWhenDismissed(true);
    sheet->updateCheck();
    return sheet;
}

void UpdateAppVC::updateCheck()
{
    logGui(QStringLiteral("-[UpdateAppVC viewDidLoad]"));
    // The manager keeps the completion until the network answers, and the sheet may be closed and
    // deleted by then. The guarded pointer turns such a late answer into nothing.
    QPointer<UpdateAppVC> self(this);
    m_updates.checkForUpdateWithCompletion([self](AppUpdateManager::CheckResult result, const QString& latestVersion) {
        if (!self)
            return;
        if (result == AppUpdateManager::CheckResult::UpdateFound)
            self->setUpdateView(latestVersion);
        else if (result == AppUpdateManager::CheckResult::NoUpdate)
            self->setNoUpdateView();
        else
            self->setMessageView(QStringLiteral("update_check_failed"));
    });
}

void UpdateAppVC::setUpdateView(const QString& version)
{
    hx::console(QStringLiteral("|UpdateVC| Update found"));
    // Kept for clickSkipThisVersion(), which has no other source for the version to store.
    m_versionToUpdate = version;
    UiHelpers::setTextKey(m_ui->noUpdate, QStringLiteral("update_found"));
    m_ui->buttonOk->hide();
    m_ui->btnYes->show();
    m_ui->btnNo->show();
    // clickYes() disables these controls, so they are enabled again here for a sheet that shows an
    // offer a second time.
    m_ui->btnYes->setEnabled(true);
    m_ui->btnNo->setEnabled(true);
    m_ui->skipThisVersionCheckBox->setText(LocalString::forKey(QStringLiteral("UpdateApp_skip_version")).arg(version));
    // setChecked() does not emit clicked(), so showing the stored choice does not write it back.
    // After a check the box starts unticked, since a skipped version is answered with NoUpdate; a
    // tick can appear when this view is set directly.
    m_ui->skipThisVersionCheckBox->setChecked(AppStorageManager::sharedManager().getVersionToSkip() == version);
    m_ui->skipThisVersionCheckBox->setEnabled(true);
    m_ui->skipThisVersionCheckBox->show();
}

void UpdateAppVC::setNoUpdateView()
{
    hx::console(QStringLiteral("|UpdateVC| No update found"));
    setMessageView(QStringLiteral("latest_version_already_installed"));
}

void UpdateAppVC::setMessageView(const QString& textKey)
{
    // With no version on offer, a call to clickSkipThisVersion() has nothing to store.
    m_versionToUpdate.clear();
    UiHelpers::setTextKey(m_ui->noUpdate, textKey);
    m_ui->buttonOk->show();
    m_ui->buttonOk->setEnabled(true);
    m_ui->btnYes->hide();
    m_ui->btnNo->hide();
    m_ui->skipThisVersionCheckBox->hide();
}

void UpdateAppVC::clickYes()
{
    logGui(QStringLiteral("-[UpdateAppVC clickYes:]"));
    // This method can be called directly as well as by the button, so the disabled state is tested
    // here too. It is what limits one offer to one start.
    if (!m_ui->btnYes->isEnabled())
        return;
    m_ui->btnYes->setEnabled(false);
    m_ui->btnNo->setEnabled(false);
    m_ui->skipThisVersionCheckBox->setEnabled(false);
    doUpdate();
}

void UpdateAppVC::doUpdate()
{
    hx::console(QStringLiteral("|UpdateVC| doUpdate"));
    // The manager outlives the sheet: closing the sheet does not stop the update. A failure is told here.
    connect(&m_updates, &AppUpdateManager::updateFailed, this,
        [this]() { setMessageView(QStringLiteral("update_install_failed")); }, Qt::SingleShotConnection);
    // The manager is captured instead of the sheet, so the start does not depend on the sheet
    // still being there. The return value is not used: if another update is running, nothing new
    // starts and this sheet shows that one's failure.
    AppUpdateManager* updates = &m_updates;
    mainQueue::async([updates]() { updates->downloadAndInstallPKG(); });
}

void UpdateAppVC::clickNo()
{
    logGui(QStringLiteral("-[UpdateAppVC clickNo:]"));
    closeSheet();
}

void UpdateAppVC::clickClose()
{
    logGui(QStringLiteral("-[UpdateAppVC clickClose:]"));
    closeSheet();
}

void UpdateAppVC::clickSkipThisVersion(bool checked)
{
    logGui(QStringLiteral("-[UpdateAppVC clickSkipThisVersion:]"));
    AppStorageManager& store = AppStorageManager::sharedManager();
    // Unticking removes the stored version, whichever it is; ticking replaces it, as the store is
    // asked for a single version to skip.
    if (checked && !m_versionToUpdate.isEmpty())
        store.storeVersionToSkip(m_versionToUpdate);
    else
        store.removeVersionToSkip();
}

void UpdateAppVC::closeSheet()
{
    hx::console(QStringLiteral("|UpdateAppVC| close"));
    done(QDialog::Rejected);
}

// QDialog calls this for Escape and for closing the window, so both end in the same way as the
// buttons.
void UpdateAppVC::reject()
{
    closeSheet();
}

void UpdateAppVC::done(int result)
{
    QDialog::done(result);
    // Deferred, because done() is usually reached from the click handler of a button that belongs
    // to this sheet. By now the base class has hidden the sheet and the popup blocks have run.
    if (m_deleteWhenDismissed)
        deleteLater();
}

void UpdateAppVC::setVisible(bool visible)
{
    // Worked out before the base call, after which isVisible() would already be false. Hiding a
    // sheet that is not visible calls no block, so dismissing it twice does not report twice.
    const bool disappearing = !visible && isVisible();
    if (disappearing) {
        logGui(QStringLiteral("-[UpdateAppVC viewWillDisappear]"));
        callPopupBlock(m_popupWillCloseBlock);
    }
    QDialog::setVisible(visible);
    if (disappearing) {
        logGui(QStringLiteral("-[UpdateAppVC viewDidDisappear]"));
        callPopupBlock(m_popupDidCloseBlock);
    }
}

void UpdateAppVC::callPopupBlock(const QVariant& block)
{
    // A block that was never set does not convert, and one that was set may still hold an empty
    // function; in both cases nothing is called.
    if (!block.canConvert<HXNavigationPopupBlock>())
        return;
    if (const HXNavigationPopupBlock call = block.value<HXNavigationPopupBlock>())
        call(this, nullptr, nullptr);
}

void UpdateAppVC::mousePressEvent(QMouseEvent* event)
{
    logGui(QStringLiteral("-[UpdateAppVC mouseDown:]"));
    // A click on the sheet stays on the sheet and never reaches what lies under it.
    event->accept();
}
