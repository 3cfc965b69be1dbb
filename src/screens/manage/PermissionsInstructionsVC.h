#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class PermissionsInstructionsVC;
}

// The panel the dashboard shows while the user's files cannot be read: which folders are out of reach and how to
// grant access (for a sandboxed installation, for instance). Every 3 seconds it checks again and, once access turns
// granted, posts "NT_HIDE_PERMISSION_INSTRUCTIONS"; the dashboard then removes it.
class PermissionsInstructionsVC : public QWidget
{
    Q_OBJECT

public:
    struct Probe
    {
        std::function<bool()> hasFullDiskPermission;
        std::function<QStringList()> unreachableFolders;
        std::function<bool()> openPrivacySettings;
        std::function<bool()> openSettings;
    };
    static Probe defaultProbe();

    explicit PermissionsInstructionsVC(QWidget* parent = nullptr);
    PermissionsInstructionsVC(Probe probe, QWidget* parent);
    ~PermissionsInstructionsVC() override;

    void clickOpenPrivacy();
    void handleTimerTickCheckPermissions();
    bool isPolling() const { return m_permissionCheckingTimer.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void initializeSubviews();
    void refreshFolders();

    const std::unique_ptr<Ui::PermissionsInstructionsVC> m_ui;
    Probe m_probe;
    QTimer m_permissionCheckingTimer;
    bool m_permissionsAllowedPreviousState = false;
    bool m_checkedOnce = false;
};
