#pragma once

#include "foundation/ThreatWindowInterface.h"

#include <QVariantMap>
#include <QWidget>

#include <memory>

namespace Ui {
class ApThreatWindow;
}

// The floating window that tells the user active protection blocked a threat, even when the main window is hidden.
// The navigator makes it for the first detection, gives it that detection's quarantine record and counts later
// detections into its texts. Its answers act on the first record only:
// - Remove deletes the quarantined copy, and its record once the copy is gone;
// - Quarantine brings the application forward on its quarantine screen;
// - Ignore puts the file back where it was (never over a file that is there now) and active protection leaves that
//   path alone; on any failure the copy and its record stay;
// - Close.
// Every answer closes the window, which deletes it, except an Ignore whose copy cannot be read: the window then stays
// so the user can choose again.
//
// A threat that could not be moved (its record's "ACTION_RESULT" is not "Done") is shown with why it was left in
// place, and only what can still be done for it is offered: Remove deletes the file itself where this user may (never
// another user's file), Ignore leaves it where it is and active protection leaves that path alone; both resolve it.
// Close leaves it unresolved. A failed Remove says why and keeps the window open.
//
// Made the summary of threats in other users' files (setOthersSummary), it tells how many there are, in which folders,
// and the newest; it offers only Show List (the dashboard's list of unresolved threats) and Close, and takes the
// keyboard only when the summary says it may.
//
// Its title says what its headline says. Several threat windows stack down the screen's right edge.
class ApThreatWindow : public QWidget, public ThreatWindowInterface
{
    Q_OBJECT

public:
    explicit ApThreatWindow(QWidget* parent = nullptr);
    ~ApThreatWindow() override;

    void setThreat(const QVariantMap& record) override;
    void setSubtitle(const QString& text) override;
    void setDetails(const QString& text) override;
    QVariantMap threat() const override { return m_threat; }
    void setOthersSummary(const OthersThreatsSummary& summary) override;

    void clickClose();
    void clickRemove();
    void clickQuarantine();
    void clickIgnore();
    void clickShowList();
    // True while Ignore's restore (or Remove of a threat left in place) runs; the answers are disabled meanwhile.
    bool isBusy() const { return m_busy; }
    // The threat could not be moved and stands where it was found.
    bool isLeftInPlace() const { return m_leftInPlace; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setBusy(bool busy);
    void finishIgnore(bool copyUnreadable);
    void removeLeftInPlace();
    void ignoreLeftInPlace();
    void showLeftBecause(const QString& key, const QVariantMap& failed);
    void showPath(const QString& text, const QString& path);
    void placeBelowOtherThreatWindows();

    std::unique_ptr<Ui::ApThreatWindow> m_ui;
    QVariantMap m_threat;
    bool m_busy = false;
    bool m_leftInPlace = false;
    bool m_takesKeyboard = true;
};
