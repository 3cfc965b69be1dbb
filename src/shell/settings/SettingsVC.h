#pragma once

#include "shell/settings/LogExport.h"
#include "shell/settings/SettingsModel.h"

#include <QTime>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class SettingsVC;
}
class LanguagesTableSource;
class LogsTableDataSource;
class PeriodButton;
class QFrame;
class QListView;

// The settings screen. The general tab edits a working copy of the settings (SettingsModel) that Apply stores; the
// scan-options tab stores its three older options at once. The period and language menus are small panels under
// their buttons; any "NT_HIDE_CONTEXT" closes both. Export Logs zips the log onto the Desktop (LogExport).
class SettingsVC : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsVC(QWidget* parent = nullptr);
    SettingsVC(SettingsServices services, QWidget* parent);
    ~SettingsVC() override;

    SettingsModel& model() { return m_model; }

    // Tabs.
    void clickTabGeneral();
    void clickTabScanOptions();
    int selectedTab() const { return m_selectedTab; }

    // Menus.
    void clickBtnMenuCheckDefinitions();
    void clickBtnMenuLanguages();
    void openMenuCheckDefinitions();
    void openMenuLanguages();
    void closeMenuCheckDefinitions();
    void closeMenuLanguages();
    bool isMenuCheckDefinitionsOpen() const;
    bool isMenuLanguagesOpen() const;
    QList<PeriodButton*> periodButtons() const;
    // The entry of the period chosen in the working copy.
    PeriodButton* currentPeriodButton() const;
    void selectCheckDefinitions(PeriodButton* entry);
    void languagesTableSourceDidSelect(const QVariantMap& row);
    QString getCheckDefinitionsTitle() const;

    // Settings.
    void viewWillAppear();
    void refreshApply();
    void clickApply();
    void clickRestoreDefault();
    void clickBlockingExclusionsList();

    // Scan options, stored at once.
    void changeSwitchAutoscan(bool on);
    void clickScanAreaDocuments();
    void clickScanAreaSystem();
    void changeDatepicker(const QTime& time);

    // Log export.
    void clickExportLogs();
    bool isExporting() const { return m_exporting; }
    // Tests point the export at their own folders and watch the reveal.
    void setExportEnvironment(std::function<LogExport::Environment()> environment);
    void setReveal(std::function<void(const QString&)> reveal);

Q_SIGNALS:
    void exportFinished(const LogExport::Result& result);

protected:
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildMenus();
    void applyStyle();
    void showValues();
    void readSwitches();
    void setCheckDefinitionsTitle(const QString& title);
    void setLanguageSelected(const QString& code);
    void toggleMenu(QFrame* menu, QWidget* under);
    void openMenu(QFrame* menu, QWidget* under);
    void placeMenu(QFrame* menu, QWidget* under);
    void finishExport(const LogExport::Result& result);

    const std::unique_ptr<Ui::SettingsVC> m_ui;
    SettingsModel m_model;
    QFrame* m_menuCheckDefinitions = nullptr;
    QFrame* m_menuLanguages = nullptr;
    QListView* m_languagesListView = nullptr;
    LanguagesTableSource* m_languagesTableSource = nullptr;
    LogsTableDataSource* m_logsTableDataSource = nullptr;
    int m_selectedTab = 0;
    bool m_exporting = false;
    std::function<LogExport::Environment()> m_exportEnvironment;
    std::function<void(const QString&)> m_reveal;
};
