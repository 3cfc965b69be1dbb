#pragma once

#include "engine/bridge/AvScanSession.h"
#include "screens/scan/ThreatDetailsVC.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class AvHistoryDetailsVC;
}
class AvHistoryDetailsThreatsTableDataSource;
class AvHistoryItem;

// The details sheet of one scan run: its figures and its threats, and the threat details sheet for one threat.
class AvHistoryDetailsVC : public QDialog, public ThreatDetailsVCDelegate
{
    Q_OBJECT

public:
    explicit AvHistoryDetailsVC(QWidget* parent = nullptr);
    ~AvHistoryDetailsVC() override;

    AvHistoryDetailsThreatsTableDataSource* threatsTableDataSource() const { return m_threatsTableDataSource; }
    QString selectedRiskModelID() const { return m_selectedRiskModelID; }
    ThreatDetailsVC* threatDetailsPopupVC() const { return m_threatDetailsPopupVC; }

    // Reads the run afresh from the store; false (and nothing shown) when it is no longer there.
    bool setAvHistoryItemById(const QString& modelID);
    void refreshBtnRiskDetails();
    // How an ended run came out, in the user's language: complete, stopped, or what it could not scan and why; then
    // the other users' files and folders it could not read.
    static QString outcomeText(const AvHistoryItem& item);

    void clickClose();
    void clickRiskDetails();
    void reject() override;

    void threatDetailsVCClickClose(ThreatDetailsVC* sheet) override;

Q_SIGNALS:
    // The user closed the sheet; the screen that opened it dismisses it.
    void clickedClose();

private:
    static QString ownOutcomeText(const AvHistoryItem& item, const AvScanSession::Shortfall& shortfall);
    void avHistoryDetailsThreatsTableDataSourceSelectID(const QString& id);

    const std::unique_ptr<Ui::AvHistoryDetailsVC> m_ui;
    AvHistoryDetailsThreatsTableDataSource* m_threatsTableDataSource;
    QString m_selectedRiskModelID;
    QPointer<ThreatDetailsVC> m_threatDetailsPopupVC;
};
