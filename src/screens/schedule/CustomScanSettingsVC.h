#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class CustomScanSettingsVC;
}
class AvCustomScanPathsDataSource;
class PathChooser;

// The sheet that keeps the folders of a custom scheduled scan. It works on a copy of the editor's list: Apply hands
// the edited list back, Close drops every change.
class CustomScanSettingsVC : public QDialog
{
    Q_OBJECT

public:
    explicit CustomScanSettingsVC(const QStringList& paths, PathChooser* chooser, QWidget* parent = nullptr);
    ~CustomScanSettingsVC() override;

    AvCustomScanPathsDataSource* customPathsDataSource() const { return m_dataSource; }
    QStringList paths() const;

    void refreshUI();
    void clickAddFolder();
    void clickButtonRemove();
    void clickApply();
    void clickClose();

Q_SIGNALS:
    void customScanSettingsApply(const QStringList& paths);
    void customScanSettingsClose();

private:
    const std::unique_ptr<Ui::CustomScanSettingsVC> m_ui;
    AvCustomScanPathsDataSource* m_dataSource;
    PathChooser* m_chooser;
};
