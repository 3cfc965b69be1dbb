#pragma once

#include "uikit/HostedScreen.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class AntivirusScheduleVC;
}
class AntivirusPopupScheduleAddVC;
class AntivirusScheduleVC;
class AvScheduledScanDataSource;
class PathChooser;

class AntivirusScheduleVCDelegate
{
public:
    virtual ~AntivirusScheduleVCDelegate() = default;
    virtual void antivirusScheduleVCBack(AntivirusScheduleVC* screen) = 0;
};

// The scheduled scans screen: enable or disable, delete and edit entries, add new ones. Enable and Delete act on the
// ticked rows, else on the row last clicked; Edit on the row last clicked, else the first ticked one.
//
// The antivirus module and the scan screen write run states and postponements into the same stored list while this
// screen is open, so every change here is applied by ID to the list as stored at that moment (never the screen's
// copy), and the screen then shows the stored list again.
class AntivirusScheduleVC : public QWidget, public HostedScreen
{
    Q_OBJECT

public:
    explicit AntivirusScheduleVC(QWidget* parent = nullptr);
    ~AntivirusScheduleVC() override;

    // Back shows only while a host listens.
    void setDelegate(AntivirusScheduleVCDelegate* delegate);
    void setHostedScreenDelegate(HostedScreenDelegate* delegate) override;
    // Makes the folder dialog of each editor (tests answer in its place).
    void setPathChooserMaker(std::function<std::unique_ptr<PathChooser>()> maker) { m_chooserMaker = std::move(maker); }
    AvScheduledScanDataSource* tableDataSource() const { return m_tableDataSource; }
    AntivirusPopupScheduleAddVC* vcPopupAdd() const { return m_vcPopupAdd; }
    QString selectedID() const { return m_selectedID; }

    void refreshUI();
    QList<QVariantMap> getSelected() const;
    void setSelectionForAll(bool selected);
    void openAddNew();
    void closeAddNew();

    void clickBack();
    void clickAddNew();
    void clickButtonEnable();
    void clickButtonDelete();
    void clickButtonSelectAll();
    void clickButtonEdit();

    // The editor's OK: the entry replaces the stored one of its ID in place, or is appended.
    void addNewScheduledScan(const QVariantMap& entry);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<QVariantMap> rowByID(const QString& id) const;
    std::optional<QVariantMap> focusRow() const;
    QList<QVariantMap> actionTargets() const;
    void selectID(const QString& id);
    void updateSelection();
    void reloadList();

    const std::unique_ptr<Ui::AntivirusScheduleVC> m_ui;
    AvScheduledScanDataSource* m_tableDataSource;
    AntivirusScheduleVCDelegate* m_delegate = nullptr;
    HostedScreenDelegate* m_hostedDelegate = nullptr;
    QString m_selectedID;
    QPointer<AntivirusPopupScheduleAddVC> m_vcPopupAdd;
    std::function<std::unique_ptr<PathChooser>()> m_chooserMaker;
};
