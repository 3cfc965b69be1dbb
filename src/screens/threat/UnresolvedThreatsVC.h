#pragma once

#include "uikit/HostedScreen.h"

#include <QVariantMap>
#include <QWidget>

#include <memory>

namespace Ui {
class UnresolvedThreatsVC;
}
class UnresolvedThreatsTableSource;

// The threats found that are not resolved (UnresolvedThreats), reached from the dashboard's red status: each file,
// its threat, why it was left where it was found and whose file it is. Remove deletes the file where this user may
// (never another user's); Ignore leaves it where it is and no longer counts it, and active protection leaves the path
// alone as after the threat window's Ignore. Both act on the ticked rows, else on the selected row, on a worker
// thread; the list then shows what is left and names the files that could not be deleted, with why.
//
// The list follows the store: entries added or dropped meanwhile show up, ticks and the selected row stay.
class UnresolvedThreatsVC : public QWidget, public HostedScreen
{
    Q_OBJECT

public:
    explicit UnresolvedThreatsVC(QWidget* parent = nullptr);
    ~UnresolvedThreatsVC() override;

    void setHostedScreenDelegate(HostedScreenDelegate* delegate) override { m_delegate = delegate; }
    UnresolvedThreatsTableSource* tableSource() const { return m_source; }
    bool isBusy() const { return m_busy; }

    // Reads the entries that still hold, off the GUI thread.
    void load();
    void clickRemove();
    void clickIgnore();
    void clickSelectAll();
    void clickBack();

Q_SIGNALS:
    // The rows shown are the store's as it is now.
    void loaded();
    // A Remove or Ignore has ended and the list shows its outcome.
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Failure
    {
        QString path;
        QString reason;
    };
    void showRows(const QList<QVariantMap>& rows);
    QList<QVariantMap> targets() const;
    void refreshUI();
    void finish(const QList<Failure>& failures);
    void showMessage(const QString& text, bool failure);

    const std::unique_ptr<Ui::UnresolvedThreatsVC> m_ui;
    UnresolvedThreatsTableSource* m_source;
    HostedScreenDelegate* m_delegate = nullptr;
    bool m_busy = false;
    bool m_loading = false;
    bool m_loadAgain = false;
    bool m_refocus = false;
};
