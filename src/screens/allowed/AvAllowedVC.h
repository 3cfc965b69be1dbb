#pragma once

#include "screens/allowed/AvAllowedAddVC.h"

#include "uikit/HostedScreen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class AvAllowedVC;
}
class AvAllowedTableDataSource;
class AvAllowedVC;

class AvAllowedVCDelegate
{
public:
    virtual ~AvAllowedVCDelegate() = default;
    virtual void avAllowedVCClickBack(AvAllowedVC* screen) = 0;
};

// The allowed items screen: what the user excluded from scanning. Delete removes the ticked items (the scanner stops
// skipping them at once); Add opens the sheet for a new item.
class AvAllowedVC : public QWidget, public AvAllowedAddVCDelegate, public HostedScreen
{
    Q_OBJECT

public:
    explicit AvAllowedVC(QWidget* parent = nullptr);
    ~AvAllowedVC() override;

    // Back shows only while a host listens.
    void setDelegate(AvAllowedVCDelegate* delegate);
    void setHostedScreenDelegate(HostedScreenDelegate* delegate) override;
    // Makes the file dialog of each add sheet (tests answer in its place).
    void setPathChooserMaker(std::function<std::unique_ptr<PathChooser>()> maker) { m_chooserMaker = std::move(maker); }
    AvAllowedTableDataSource* tableDataSource() const { return m_tableDataSource; }
    AvAllowedAddVC* vcPopupAdd() const { return m_vcPopupAdd; }

    void refreshUI();
    QList<AvAllowedItem> getSelected() const;
    void setSelectionForAll(bool selected);
    void openPopupAdd();
    void closePopupAdd();

    void clickBack();
    void clickAdd();
    void clickSelectAll();
    void clickBtnDelete();

    void avAllowedAddVCBack(AvAllowedAddVC* sheet) override;
    void avAllowedAddVCClickOkWithAllowedItem(AvAllowedAddVC* sheet, const AvAllowedItem& item) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const std::unique_ptr<Ui::AvAllowedVC> m_ui;
    AvAllowedTableDataSource* m_tableDataSource;
    AvAllowedVCDelegate* m_delegate = nullptr;
    HostedScreenDelegate* m_hostedDelegate = nullptr;
    QPointer<AvAllowedAddVC> m_vcPopupAdd;
    std::function<std::unique_ptr<PathChooser>()> m_chooserMaker;
};
