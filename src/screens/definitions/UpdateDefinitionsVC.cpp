/*
 * Shows one definitions update in a dialog with two states: running, with the bar and OK disabled,
 * and ended, with a message and OK enabled. runUpdate starts a DefinitionsUpdateRun and lets its
 * signals drive showProgress and showFinished; if no run was started, the sheet goes straight to a
 * message. Each ending passes through showMessage, and both ways of dismissing the sheet pass
 * through done.
 */
#include "screens/definitions/UpdateDefinitionsVC.h"

#include "ui_UpdateDefinitionsVC.h"

#include "engine/bridge/AvManager.h"
#include "foundation/LocalString.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"

UpdateDefinitionsVC::UpdateDefinitionsVC(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::UpdateDefinitionsVC>())
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    m_ui->updateDefinitionsDoneButton->setDefault(true);
    setWindowModality(Qt::WindowModal);
    connect(
        m_ui->updateDefinitionsDoneButton, &BoxButton::clicked, this, &UpdateDefinitionsVC::clickUpdateDefinitionsDone);
    showRunning();
}

UpdateDefinitionsVC::~UpdateDefinitionsVC() = default;

UpdateDefinitionsVC* UpdateDefinitionsVC::makeRunning()
{
    auto* sheet = new UpdateDefinitionsVC;
    // The sheet is made without a parent, so this flag is what frees it if the caller never gives
    // it one.
    sheet->setDeleteWhenDismissed(true);
    sheet->runUpdate(AvManager::defaultInstance());
    return sheet;
}

void UpdateDefinitionsVC::runUpdate(AvManager& engine)
{
    // The run deletes itself after its finished signal, so the pointer is used only for the
    // connections below and is not kept.
    DefinitionsUpdateRun* run = DefinitionsUpdateRun::start(engine);
    if (!run) {
        showAlreadyRunning();
        return;
    }
    m_running = true;
    showRunning();
    // Connections with this sheet as context: a sheet dismissed before the end hears nothing more.
    connect(run, &DefinitionsUpdateRun::progressed, this, &UpdateDefinitionsVC::showProgress);
    connect(run, &DefinitionsUpdateRun::finished, this, &UpdateDefinitionsVC::showFinished);
}

void UpdateDefinitionsVC::showRunning()
{
    m_ui->updateDefinitionsMessage->hide();
    m_ui->currentFileLabel->clear();
    m_ui->loadingBar->show();
    m_ui->loadingBar->setDoubleValue(0);
    m_ui->loadingBar->startAnimation();
    // OK waits for the end of the update, but Escape still dismisses the sheet through reject.
    m_ui->updateDefinitionsDoneButton->setEnabled(false);
}

void UpdateDefinitionsVC::showProgress(long totalPercent, const QString& fileName, long filePercent)
{
    m_ui->loadingBar->setDoubleValue(double(totalPercent));
    UiHelpers::setTextKey(m_ui->currentFileLabel, QStringLiteral("%1 (%2%)").arg(fileName).arg(filePercent));
}

void UpdateDefinitionsVC::showFinished(
    DefinitionsUpdateRun::Outcome outcome, bool appliedAfterScan, UpdaterFailure failure)
{
    m_running = false;
    switch (outcome) {
    case DefinitionsUpdateRun::Outcome::Updated:
        showMessage(appliedAfterScan ? QStringLiteral("UpdateDefinitions_updated_after_scan")
                                     : QStringLiteral("UpdateDefinitions_updated"));
        break;
    case DefinitionsUpdateRun::Outcome::NothingNew:
        showMessage(QStringLiteral("UpdateDefinitions_up_to_date"));
        break;
    // The failure reason is read for this outcome only; the other two ignore it.
    case DefinitionsUpdateRun::Outcome::Failed:
        showMessage(failureKey(failure));
        break;
    }
}

QString UpdateDefinitionsVC::failureKey(UpdaterFailure failure)
{
    // "UpdateDefinitions_failed" alone, or with the reason's word ("server-refused" gives "..._server_refused").
    const QString key = QStringLiteral("UpdateDefinitions_failed");
    // The plain failure gets no suffix. A reason added to UpdaterFailure needs a text under the
    // key built here.
    return failure == UpdaterFailure::Failed ? key : key + u'_' + UpdaterFailures::word(failure).replace(u'-', u'_');
}

void UpdateDefinitionsVC::showAlreadyRunning()
{
    m_running = false;
    showMessage(QStringLiteral("UpdateDefinitions_already_running"));
}

// Undoes what showRunning set up: the bar goes, the message appears, and OK can be clicked again.
void UpdateDefinitionsVC::showMessage(const QString& key)
{
    m_ui->loadingBar->stopAnimation();
    m_ui->loadingBar->hide();
    m_ui->currentFileLabel->clear();
    UiHelpers::setTextKey(m_ui->updateDefinitionsMessage, key);
    m_ui->updateDefinitionsMessage->show();
    m_ui->updateDefinitionsDoneButton->setTitleString(LocalString::forKey(QStringLiteral("ok")));
    m_ui->updateDefinitionsDoneButton->setEnabled(true);
}

void UpdateDefinitionsVC::clickUpdateDefinitionsDone()
{
    accept();
}

void UpdateDefinitionsVC::clickUpdateDefinitionsClose()
{
    // The qualified call matters: a plain reject() would reach the override below, which calls
    // this method again without end.
    QDialog::reject();
}

void UpdateDefinitionsVC::reject()
{
    clickUpdateDefinitionsClose();
}

void UpdateDefinitionsVC::done(int result)
{
    // accept and reject both end here. The base call emits finished first, and deleteLater leaves
    // the sheet alive until its listeners have returned.
    QDialog::done(result);
    if (m_deleteWhenDismissed)
        deleteLater();
}
