/*
 * Builds the menu panel and turns a click on an entry into work done elsewhere. Each click handler
 * logs, calls hideMenu and only then acts: Update, About and Quit post one more notification,
 * Support and Uninstall go through openLink, and Send Logs copies the log file on a worker. The
 * outcome of a link or a copy comes back later in a callback, which carries its own copies of the
 * strings it needs, because the view may be gone by then.
 */
#include "uikit/menu/ContextMenuView.h"

#include "ui_ContextMenuView.h"

#include "foundation/AppConfig.h"
#include "foundation/LabelConfigModel.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Background.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/SafeFile.h"
#include "platform/UrlOpener.h"
#include "uikit/AlertPresenter.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/alert/LinkOpener.h"
#include "uikit/overlay/FocusTrap.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QPointer>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

void post(const QString& name)
{
    NotificationCenter::defaultCenter().post(name);
}

QString text(const char* key)
{
    return LocalString::forKey(QString::fromLatin1(key));
}

struct ExportResult
{
    bool exported = false;
    QString details; // the reason when not exported
};

// Runs on a worker: the copy must not hold the window up.
ExportResult exportLog(const QString& source, const QString& destination)
{
    QString folderError;
    // A folder that cannot be made does not end the export: the message is kept, and returned only
    // if the log then proves unreadable.
    if (!SafeFile::makePrivateFolder(QFileInfo(source).absolutePath()))
        folderError = text("HomeMenu_cannot_create_folder").arg(QFileInfo(source).absolutePath());
    if (!QFileInfo(source).isReadable())
        return { false, folderError };
    // The copy needs its target folder to exist. The result is not checked here; the outcome of
    // the copy below decides.
    QDir().mkpath(QFileInfo(destination).absolutePath());
    struct stat st
    {
    };
    // Must be asked before the copy, since afterwards the destination exists in any case. lstat
    // does not follow a symbolic link, so a link at that path counts as a file being replaced even
    // when its target is missing.
    const bool replacing = ::lstat(QFile::encodeName(destination).constData(), &st) == 0;
    QString error;
    if (!SafeFile::copyReplacing(source, destination, &error))
        return { false, error };
    if (replacing)
        hx::console(QStringLiteral("Removed previous log file from Documents"));
    return { true, {} };
}

} // namespace

ContextMenuView::ContextMenuView(QWidget* parent)
    : QFrame(parent)
    , m_ui(std::make_unique<Ui::ContextMenuView>())
{
    // Creates the child widgets, so it has to come before every use of m_ui below.
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    setAutoFillBackground(true);
    // The four colours fill the markers in order. %2, the border colour, serves twice: for the
    // frame and for the two separators. Hover and keyboard focus share one background, so an entry
    // reached by Tab looks the same as one under the pointer.
    setStyleSheet(
        QStringLiteral("ContextMenuView { background: %1; border: 1px solid %2; border-radius: 4px; }"
                       "QPushButton { border: none; background: transparent; text-align: left;"
                       " padding: 8px 16px; color: %3; outline: none; }"
                       "QPushButton:hover, QPushButton:focus { background: %4; }"
                       "#lastSeparator, #quitSeparator { color: %2; }")
            .arg(Theme::css(QStringLiteral("ContextMenuBackground")), Theme::css(QStringLiteral("Border2")),
                Theme::css(QStringLiteral("Text1")), Theme::css(QStringLiteral("TableRowSelectionBackground"))));
    for (QPushButton* entry : { m_ui->textSupport, m_ui->textUpdate, m_ui->textAbout, m_ui->textUninstall,
             m_ui->textSendLogs, m_ui->textQuit }) {
        // Tab focus alone keeps a mouse click from moving the focus to the entry, while the
        // keyboard can still reach it.
        entry->setCursor(Qt::PointingHandCursor);
        entry->setFocusPolicy(Qt::TabFocus);
        // Enter and Return choose an entry, as Space does.
        entry->setAutoDefault(true);
    }
    // The open menu has the keyboard, from its first entry; closed, it gives the focus back to what opened it.
    new FocusTrap(this);
    connect(m_ui->textSupport, &QPushButton::clicked, this, &ContextMenuView::clickSupport);
    connect(m_ui->textUpdate, &QPushButton::clicked, this, &ContextMenuView::clickUpdate);
    connect(m_ui->textAbout, &QPushButton::clicked, this, &ContextMenuView::clickAbout);
    connect(m_ui->textUninstall, &QPushButton::clicked, this, &ContextMenuView::clickUninstall);
    connect(m_ui->textSendLogs, &QPushButton::clicked, this, &ContextMenuView::clickSendLogs);
    connect(m_ui->textQuit, &QPushButton::clicked, this, &ContextMenuView::clickQuit);
    // The tooltip only shows the key combination in the platform's own notation; it does not
    // register a shortcut.
    m_ui->textQuit->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText));
}

// Defined here rather than in the header because unique_ptr needs the complete Ui::ContextMenuView
// to delete it, and the header only declares that class.
ContextMenuView::~ContextMenuView() = default;

void ContextMenuView::hideMenu()
{
    closePopups();
    post(NotificationNames::NT_HIDE_CONTEXT);
}

void ContextMenuView::closePopups()
{
    post(NotificationNames::NT_HIDE_ABOUT);
    post(NotificationNames::NT_HIDE_CONTEXT);
    post(NotificationNames::NT_HIDE_UPDATE);
}

void ContextMenuView::clickSupport()
{
    hx::console(QStringLiteral("|ContextMenuView| clickSupport"));
    hideMenu();
    // The label may be absent; the link is then an empty string and still goes through openLink,
    // so that case is logged and reported like the others.
    const std::optional<LabelConfigModel> label = LabelConfigModel::sharedInstance();
    const QString link = label ? label->linkSupport : QString();
    // The link is captured by value because the callback runs after this method has returned.
    // Nothing of the view is captured, so the callback does not depend on its lifetime.
    openLink("-[ContextMenuView clickSupport]", link, [link](bool opened) {
        if (!opened)
            LinkOpener::tellNotOpened(link);
    });
}

void ContextMenuView::clickUpdate()
{
    hx::console(QStringLiteral("|ContextMenuView| clickUpdate"));
    hideMenu();
    // Posted after hideMenu, whose notifications include NT_HIDE_UPDATE: in the other order the
    // request to hide would follow the toggle.
    post(NotificationNames::NT_TOGGLE_UPDATE_SCREEN);
}

void ContextMenuView::clickAbout()
{
    hx::console(QStringLiteral("|ContextMenuView| clickAbout"));
    hideMenu();
    // As in clickUpdate, the toggle has to come after the NT_HIDE_ABOUT that hideMenu posts.
    post(NotificationNames::NT_TOGGLE_ABOUT);
}

void ContextMenuView::clickUninstall()
{
    hx::console(QStringLiteral("|ContextMenuView| clickUninstall"));
    hideMenu();
    // The application cannot remove its own package: the user is told how, whether the page opened or not.
    const QString link = AppConfig::uninstallUrl().toString();
    // Both outcomes end in the same alert. On failure the link is put in front, as text the user
    // can read, then a blank line, then the usual instructions.
    openLink("-[ContextMenuView clickUninstall]", link, [link](bool opened) {
        QString message = text("HomeMenu_uninstall_text");
        if (!opened)
            message = text("HomeMenu_uninstall_page_not_opened").arg(link) + QStringLiteral("\n\n") + message;
        AlertPresenter::instance().runModal({ text("HomeMenu_uninstall_title"), message, { text("HomeMenu_Ok") } });
    });
}

void ContextMenuView::clickQuit()
{
    hx::console(QStringLiteral("|ContextMenuView| clickQuit"));
    hideMenu();
    // Only asks for the end of the application; whoever observes the notification carries it out.
    post(NotificationNames::NT_TERMINATE_APP);
}

void ContextMenuView::openLink(const char* method, const QString& link, const UrlOpener::Opened& then)
{
    // QLatin1String keeps the pointer and does not copy the characters, so method must stay valid
    // until the callback runs. The callers pass string literals, which live as long as the
    // program. The link and the follow-up are copied into the closure.
    UrlOpener::open(link, [name = QLatin1String(method), link, then](bool opened) {
        if (opened)
            hx::console(QStringLiteral("%1. Success open url: %2").arg(name, link));
        else
            hx::console(QStringLiteral("%1. Failed to open url: %2").arg(name, link));
        then(opened);
    });
}

QString ContextMenuView::sendLogsSource()
{
    return AppConfig::appDataURL() + QStringLiteral("/app_mac_logs.log");
}

QString ContextMenuView::sendLogsDestination()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/VelmoraMac.log");
}

void ContextMenuView::clickSendLogs()
{
    hx::console(QStringLiteral("|ContextMenuView| clickSendLogs"));
    hideMenu();
    // Both paths are worked out here and handed to the worker as copies, so exportLog needs
    // nothing from the view.
    const QString source = sendLogsSource();
    const QString destination = sendLogsDestination();
    // A weak pointer, because the menu can be destroyed while the copy runs. The worker only
    // passes it along; it is tested and used back on the main queue.
    QPointer<ContextMenuView> self(this);
    background::run([self, source, destination]() {
        const ExportResult result = exportLog(source, destination);
        mainQueue::async([self, result, destination]() {
            // Either way the user learns what happened, and where the copy is.
            if (result.exported)
                AlertPresenter::instance().runModal({ text("HomeMenu_logs_saved"),
                    text("HomeMenu_logs_saved_as").arg(QDir::toNativeSeparators(destination)),
                    { text("HomeMenu_Ok") } });
            else
                AlertPresenter::instance().runModal(
                    { text("HomeMenu_cannot_export_logs"), result.details, { text("HomeMenu_Ok") } });
            // Tested after the alert, not before it: the view can also go away while the modal
            // alert is open. The user is told the outcome even without a view, and only the signal
            // is dropped.
            if (self)
                Q_EMIT self->sendLogsFinished(result.exported);
        });
    });
}
