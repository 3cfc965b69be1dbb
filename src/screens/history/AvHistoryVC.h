#pragma once

#include "engine/history/AvHistoryItem.h"
#include "screens/history/AvHistoryDetailsVC.h"
#include "screens/shared/AutoRemovePopupVC.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class AvHistoryVC;
}
class AvHistoryTableSource;
class AvHistoryVC;

class AvHistoryVCDelegate
{
public:
    virtual ~AvHistoryVCDelegate() = default;
    virtual void avHistoryVCClickBack(AvHistoryVC* screen) = 0;
};

// The scan history screen: every stored scan run; Delete and Details act on the ticked runs, else on the run last
// clicked. The run of the scan that is going on now is never deleted. A run that the automatic removal took away
// while the screen was open only makes the list refresh.
class AvHistoryVC : public QWidget
{
    Q_OBJECT

public:
    explicit AvHistoryVC(QWidget* parent = nullptr);
    ~AvHistoryVC() override;

    void setDelegate(AvHistoryVCDelegate* delegate) { m_delegate = delegate; }
    AvHistoryTableSource* avHistoryTableSource() const { return m_tableSource; }
    QString selectedAvHistoryItemID() const { return m_selectedAvHistoryItemID; }
    AutoRemovePopupVC* autoremovePopup() const { return m_autoremovePopup; }
    AvHistoryDetailsVC* avHistoryDetailsVC() const { return m_avHistoryDetailsVC; }

    void refreshUI();
    QList<AvHistoryItem> getSelected() const;
    std::optional<AvHistoryItem> getSelectedItem() const;
    void setSelectionForAll(bool selected);
    void setSelectedRow(int row);
    void closeAutoremovePopup();

    void clickBack();
    void clickDetails();
    void clickBtnSelectAll();
    void clickBtnDelete();
    void clickBtnAutoremove();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void avHistoryTableSourceSelectID(const QString& id);
    void avHistoryTableSourceUpdateSelection();
    void avHistoryDetailsClickClose();
    std::optional<AvHistoryItem> focusItem() const;
    void reloadList();
    void showMessage(const QString& message);

    const std::unique_ptr<Ui::AvHistoryVC> m_ui;
    AvHistoryTableSource* m_tableSource;
    AvHistoryVCDelegate* m_delegate = nullptr;
    QString m_selectedAvHistoryItemID;
    QPointer<AutoRemovePopupVC> m_autoremovePopup;
    QPointer<AvHistoryDetailsVC> m_avHistoryDetailsVC;
};
