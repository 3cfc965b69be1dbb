#pragma once

#include "screens/quarantine/QuarantineActions.h"
#include "screens/scan/ThreatDetailsVC.h"
#include "screens/shared/AutoRemovePopupVC.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class AntivirusQuarantineVC;
}
class AntivirusQuarantineVC;
class QuarantineTableDataSource;

class AntivirusQuarantineVCDelegate
{
public:
    virtual ~AntivirusQuarantineVCDelegate() = default;
    virtual void antivirusQuarantineVCClickBack(AntivirusQuarantineVC* screen) = 0;
};

// The quarantine screen: the quarantined files, how many there are and after how many days they are removed
// automatically; Restore, Delete and Details act on the ticked rows, else on the row last clicked.
//
// Restore and Delete run on a worker thread, one row after another; the buttons wait until the run is over, and the
// screen then lists the rows that failed with the reason.
class AntivirusQuarantineVC : public QWidget, public ThreatDetailsVCDelegate
{
    Q_OBJECT

public:
    explicit AntivirusQuarantineVC(QWidget* parent = nullptr);
    ~AntivirusQuarantineVC() override;

    void setDelegate(AntivirusQuarantineVCDelegate* delegate) { m_delegate = delegate; }
    QuarantineTableDataSource* quarantineTableDataSource() const { return m_dataSource; }

    void loadQuarantine();
    void refreshUI();
    QList<QVariantMap> getSelected() const;
    void setSelectionForAll(bool selected);
    void setSelectedRow(int row);
    void closeAutoremovePopup();
    bool isRunning() const { return m_running; }
    QString selectedThreatPath() const { return m_selectedThreatPath; }
    AutoRemovePopupVC* autoremovePopup() const { return m_autoremovePopup; }
    ThreatDetailsVC* threatDetailsPopupVC() const { return m_threatDetailsPopupVC; }

    void clickBtnBack();
    void clickBtnDelete();
    void clickBtnRestore();
    void clickSelectAll();
    void clickRiskDetails();
    void clickBtnAutoremove();

    void threatDetailsVCClickClose(ThreatDetailsVC* sheet) override;

Q_SIGNALS:
    // A Restore or Delete run has ended and the list shows its outcome.
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void subscribeNotifications();
    void unsubscribeNotifications();
    void quarantineTableDataSourceSelectID(const QString& id);
    void quarantineTableDataSourceUpdateSelection();
    std::optional<QVariantMap> focusRow() const;
    QList<QVariantMap> actionTargets();
    void runAction(QuarantineActions::Kind kind);
    void showReport(const QuarantineActions::Report& report);
    void showMessage(const QString& text, bool failure);

    const std::unique_ptr<Ui::AntivirusQuarantineVC> m_ui;
    QuarantineTableDataSource* m_dataSource;
    AntivirusQuarantineVCDelegate* m_delegate = nullptr;
    QString m_selectedThreatPath;
    QPointer<AutoRemovePopupVC> m_autoremovePopup;
    QPointer<ThreatDetailsVC> m_threatDetailsPopupVC;
    bool m_running = false;
};
