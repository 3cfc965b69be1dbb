#pragma once

#include "platform/UrlOpener.h"

#include <QFrame>

#include <memory>

namespace Ui {
class ContextMenuView;
}

class QPushButton;

// The dashboard's drop-down menu: Support, Update, About, Uninstall, Send Logs and Quit (the status item's Quit, for
// desktops without a status area). It talks to the rest of the application only through notifications, the link
// opener and the file system. Shown, it has the keyboard: the arrows and Tab move between its entries, Enter, Return
// and Space choose one; hidden, it gives the focus back to the control that had it (the dashboard's menu button).
class ContextMenuView : public QFrame
{
    Q_OBJECT

public:
    explicit ContextMenuView(QWidget* parent = nullptr);
    ~ContextMenuView() override;

    void clickSupport();
    void clickUpdate();
    void clickAbout();
    void clickUninstall();
    void clickSendLogs();
    void clickQuit();

    // Closes the About panel, the Update sheet and this menu (named apart from QWidget::hide, which only hides).
    void hideMenu();
    void closePopups();

    // The console log and where Send Logs puts its copy.
    static QString sendLogsSource();
    static QString sendLogsDestination();

Q_SIGNALS:
    // Send Logs has finished (exported or reported), on the GUI thread.
    void sendLogsFinished(bool exported);

private:
    // Logs whether the link opened, then hands the outcome on (GUI thread, later).
    static void openLink(const char* method, const QString& link, const UrlOpener::Opened& then);

    std::unique_ptr<Ui::ContextMenuView> m_ui;
};
