#pragma once

#include "screens/schedule/CustomScanSettingsVC.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace Ui {
class AntivirusPopupScheduleAddVC;
}

class PathChooser;
class QAbstractButton;
class QCheckBox;

// The editor of one scheduled scan: kind (exactly one of Quick, Deep, Custom), start time, weekdays, enabled, and for
// a custom scan its folders (kept in a second sheet). OK needs at least one day and, for Custom, one folder.
class AntivirusPopupScheduleAddVC : public QDialog
{
    Q_OBJECT

public:
    explicit AntivirusPopupScheduleAddVC(QWidget* parent = nullptr);
    ~AntivirusPopupScheduleAddVC() override;

    // Replaces the folder dialog of the folder sheet (tests answer in its place).
    void setPathChooser(std::unique_ptr<PathChooser> chooser);

    // Fills every control from a stored entry, to edit it; its ID is kept when saved.
    void setEntry(const QVariantMap& entry);
    QString entryID() const { return m_ID; }
    QStringList customPaths() const { return m_customPaths; }
    // The entry the controls describe now.
    QVariantMap getModel() const;

    void refreshOk();
    bool isOkEnabled() const;
    void clickToggleType(QAbstractButton* sender);
    void clickConfirm();
    void clickBack();
    void showCustomScanSettings();
    void closeCustomScanSettings();
    CustomScanSettingsVC* customScanSettingsVC() const { return m_customScanSettingsVC; }

Q_SIGNALS:
    void antivirusPopupScheduleAddVCClose(AntivirusPopupScheduleAddVC* sheet);
    void addNewScheduledScan(AntivirusPopupScheduleAddVC* sheet, const QVariantMap& entry);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<QCheckBox*> daySwitches() const; // Monday first
    void selectType(QAbstractButton* toggle);
    void customScanSettingsApply(const QStringList& paths);

    const std::unique_ptr<Ui::AntivirusPopupScheduleAddVC> m_ui;
    QString m_ID;
    QStringList m_customPaths;
    std::unique_ptr<PathChooser> m_chooser;
    QPointer<CustomScanSettingsVC> m_customScanSettingsVC;
};
