#pragma once

#include "screens/definitions/DefinitionsUpdateRun.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class AvManager;

namespace Ui {
class UpdateDefinitionsVC;
}

// The sheet that updates the virus definitions on request: it shows the update's progress, then a message saying how
// it ended and an OK button. The update itself belongs to a DefinitionsUpdateRun, so closing the sheet early ends
// nothing but the sheet.
//
// Other screens make it through the screen factory, which starts the update at once:
//
//     auto* sheet = qobject_cast<QDialog*>(ScreenFactory::instance().make("UpdateScreen", "UpdateDefinitionsVC"));
//     sheet->setParent(window(), Qt::Dialog);
//     sheet->open();                                            // window-modal, never blocking
//     connect(sheet, &QDialog::finished, this, [] { ... });    // dismissed (OK: Accepted, Close: Rejected)
//
// It claims the engine's update flag itself (the caller sets nothing) and deletes itself once dismissed. After an
// update that changed files "av_update_end" is posted, whether or not the sheet is still open.
class UpdateDefinitionsVC : public QDialog
{
    Q_OBJECT

public:
    explicit UpdateDefinitionsVC(QWidget* parent = nullptr);
    ~UpdateDefinitionsVC() override;

    // Made by the screen factory: deletes itself when dismissed and runs the update on the application's engine.
    static UpdateDefinitionsVC* makeRunning();

    // Starts the update and follows it; when another update runs, says so at once.
    void runUpdate(AvManager& engine);
    bool isRunning() const { return m_running; }
    void setDeleteWhenDismissed(bool deleteWhenDismissed) { m_deleteWhenDismissed = deleteWhenDismissed; }

    // What the sheet shows (the screen tour sets them directly).
    void showRunning();
    void showProgress(long totalPercent, const QString& fileName, long filePercent);
    void showFinished(DefinitionsUpdateRun::Outcome outcome, bool appliedAfterScan, UpdaterFailure failure);
    // The message of a failed update: what happened, as the updater named it.
    static QString failureKey(UpdaterFailure failure);
    void showAlreadyRunning();

    void clickUpdateDefinitionsDone();
    void clickUpdateDefinitionsClose();
    void reject() override;
    void done(int result) override;

private:
    void showMessage(const QString& key);

    std::unique_ptr<Ui::UpdateDefinitionsVC> m_ui;
    bool m_running = false;
    bool m_deleteWhenDismissed = false;
};
