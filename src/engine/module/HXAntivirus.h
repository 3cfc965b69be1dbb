#pragma once

#include "engine/module/HXAntivirusServices.h"
#include "foundation/HXAppModule.h"
#include "foundation/HXOperation.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

struct Notification;

// The antivirus feature module: brings the engine into service through a chain of named operations (engine files,
// first definitions download, engine initialisation, allowed-items cache), runs the quarantine, schedule and history
// checks every 40 seconds on the GUI thread, and turns each active-protection detection into the threat window.
//
// Create it on the GUI thread. It must outlive the start-up chain it runs (the application keeps it for the life of
// the process).
class HXAntivirus : public QObject, public HXAppModule
{
public:
    static constexpr int kTimerIntervalMs = 40000;

    HXAntivirus();
    explicit HXAntivirus(HXAntivirusServices services, QObject* parent = nullptr);
    ~HXAntivirus() override;

    // HXAppModule
    bool initializeWithParameters(const QVariantMap& parameters, HXModuleCompletionBlock completion) override;
    bool deinitializeWithCompletionBLock(HXModuleCompletionBlock completion) override;
    // Not implemented: throws.
    bool reinitializeWithCompletionBlock(HXModuleCompletionBlock completion) override;
    QString moduleName() const override;

    // Stores active protection as enabled and starts it.
    void resetActiveProtection();
    void showAPThreatWindow(const Notification& notification);

    // Timers: made on the GUI thread (queued there from any other), each check run once at once.
    void initalizeTimers();
    void deinitializeTimers();
    void checkAntivirusQurantinedThreats();
    void checkAntivirusScheduledScan();
    bool shouldAutoscanAntivirus(const QVariantMap& entry) const;
    void checkAntivirusHistoryAutoremoveAndProgress();

    void subscribeNotification();
    void unsubscribeNotifications();

    QTimer* avQuarantineCleanTimer() const { return m_avQuarantineCleanTimer; }
    QTimer* avScheduledScanTimer() const { return m_avScheduledScanTimer; }
    QTimer* avHistoryAutoremoveTimer() const { return m_avHistoryAutoremoveTimer; }

    // The start-up chain in its order (empty before initialisation).
    const std::vector<HXOperation::Pointer>& operations() const { return m_operations; }

private:
    void startChecks(bool firstRun);
    void makeOperations(HXModuleCompletionBlock completion);
    void copyData(const HXOperation::Pointer& operation);
    void downloadDefinitions(const HXOperation::Pointer& operation);
    void initializeEngine(const HXOperation::Pointer& operation);
    void finish(const HXOperation::Pointer& operation, const HXModuleCompletionBlock& completion);

    QTimer* makeTimer(void (HXAntivirus::*check)());

    HXAntivirusServices m_services;
    // The first download asked for protection before the engine was loaded.
    std::atomic<bool> m_protectionAwaitsEngine { false };
    QPointer<QTimer> m_avQuarantineCleanTimer;
    QPointer<QTimer> m_avScheduledScanTimer;
    QPointer<QTimer> m_avHistoryAutoremoveTimer;
    std::vector<HXOperation::Pointer> m_operations;
    std::atomic<bool> m_downloadTried { false };
};
