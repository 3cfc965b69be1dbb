#pragma once

#include <QDialog>
#include <QVariantMap>

#include <memory>

class AvHistoryItemThreat;
class ThreatDetailsVC;

namespace Ui {
class ThreatDetailsVC;
}

class ThreatDetailsVCDelegate
{
public:
    virtual ~ThreatDetailsVCDelegate() = default;
    // The user closed the sheet (its button, Escape or the window's close); the delegate dismisses it.
    virtual void threatDetailsVCClickClose(ThreatDetailsVC* sheet) = 0;
};

// The details sheet of one threat: its name, type, source, risk level (in the risk colour) and the engine's
// description. Shared by the scan results, the quarantine and the history screens.
//
//     ThreatDetailsVC* sheet = ThreatDetailsVC::present(this, this); // window-modal, deletes itself when dismissed
//     sheet->setThreatDict(row);                                      // or setThreat(historyThreat): opens it
//     ...
//     void threatDetailsVCClickClose(ThreatDetailsVC* sheet) override { sheet->dismiss(); }
class ThreatDetailsVC : public QDialog
{
    Q_OBJECT

public:
    explicit ThreatDetailsVC(QWidget* parent = nullptr);
    ~ThreatDetailsVC() override;

    // Makes a sheet over the parent's window that answers the delegate; it opens window-modal (never blocking),
    // centred on that window, once its threat is given.
    static ThreatDetailsVC* present(QWidget* parent, ThreatDetailsVCDelegate* delegate);

    // Not owned; must outlive the sheet or be cleared.
    void setDelegate(ThreatDetailsVCDelegate* delegate) { m_delegate = delegate; }
    // A threat record of a scan or a quarantine record (their UPPER_CASE keys).
    void setThreatDict(const QVariantMap& record);
    // A threat of a scan history entry.
    void setThreat(const AvHistoryItemThreat& threat);
    // Closes the sheet; one made by present() is deleted afterwards.
    void dismiss();

    void clickClose();
    void reject() override;

private:
    void show(const QString& source, const QString& category, const QString& description, const QString& levelKey);

    std::unique_ptr<Ui::ThreatDetailsVC> m_ui;
    ThreatDetailsVCDelegate* m_delegate = nullptr;
    bool m_deleteWhenDismissed = false;
    bool m_openWhenFilled = false;
};
