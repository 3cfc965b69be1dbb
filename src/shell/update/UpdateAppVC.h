#pragma once

#include <QDialog>
#include <QVariant>

#include <memory>

class AppUpdateManager;

namespace Ui {
class UpdateAppVC;
}

// The application update sheet: asks whether a newer version is offered, and on Yes starts the self-update (once; the
// sheet stays open with its buttons disabled until the application quits or the sheet is closed). "Skip this
// version" stores the offered version, which later checks then do not offer again.
//
// Shown as a window-modal sheet by the Update screen, or embedded by the navigator as its popup
// "com.morvalis.antivirus.popup.updateapp"; the navigator fills the popup blocks, called with the sheet when it is
// about to hide and when it has hidden.
class UpdateAppVC : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QVariant popupWillCloseBlock MEMBER m_popupWillCloseBlock)
    Q_PROPERTY(QVariant popupDidCloseBlock MEMBER m_popupDidCloseBlock)

public:
    explicit UpdateAppVC(AppUpdateManager& updates, QWidget* parent = nullptr);
    ~UpdateAppVC() override;

    // Made by the screen factory: checks at once and deletes itself when dismissed.
    static UpdateAppVC* makeChecking();
    void setDeleteWhenDismissed(bool deleteWhenDismissed) { m_deleteWhenDismissed = deleteWhenDismissed; }

    void updateCheck();
    // The two views the check answers with; the tour sets them directly.
    void setUpdateView(const QString& version);
    void setNoUpdateView();
    // Only a message and OK: no update found, the check failed, or the update failed.
    void setMessageView(const QString& textKey);
    QString versionToUpdate() const { return m_versionToUpdate; }

    void clickYes();
    void clickNo();
    void clickClose();
    void clickSkipThisVersion(bool checked);
    void reject() override;
    void done(int result) override;
    void setVisible(bool visible) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void doUpdate();
    void closeSheet();
    void callPopupBlock(const QVariant& block);

    std::unique_ptr<Ui::UpdateAppVC> m_ui;
    AppUpdateManager& m_updates;
    QString m_versionToUpdate;
    QVariant m_popupWillCloseBlock;
    QVariant m_popupDidCloseBlock;
    bool m_deleteWhenDismissed = false;
};
