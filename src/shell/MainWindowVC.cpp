#include "shell/MainWindowVC.h"

#include "foundation/AppHelper.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "shell/MainWindowView.h"
#include "shell/SplashVC.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedLayout>

namespace {

void logGui(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("GUI"), hx::LogLevel::Info, text);
}

} // namespace

MainWindowVC::MainWindowVC(QObject* parent)
    : QObject(parent)
    , m_window(new MainWindowView)
    , m_layout(new QStackedLayout(m_window))
{
    logGui(QStringLiteral("-[MainWindowVC windowWillLoad]"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    NotificationCenter::defaultCenter().addObserver(
        this, NotificationNames::NT_TERMINATE_APP, [this](const Notification&) {
            if (m_terminate)
                m_terminate();
        });
}

MainWindowVC::~MainWindowVC()
{
    logGui(QStringLiteral("-[MainWindowVC dealloc]."));
    delete m_window;
}

void MainWindowVC::setTerminateHandler(std::function<void()> handler)
{
    m_terminate = handler;
    m_window->setTerminateHandler(std::move(handler));
}

void MainWindowVC::setContentViewController(QWidget* content)
{
    if (m_content == content)
        return;
    QPointer<QWidget> previous = m_content;
    m_content = content;
    if (content) {
        // The stack shows its current page; a screen that asked to stay hidden (the splash when starting in the
        // background) stays hidden until someone shows it.
        const bool keepHidden = content->isHidden() && content->testAttribute(Qt::WA_WState_ExplicitShowHide);
        m_layout->addWidget(content);
        m_layout->setCurrentWidget(content);
        if (keepHidden)
            content->hide();
    }
    if (previous) {
        m_layout->removeWidget(previous);
        // Deleted later, as this may run inside one of its handlers; from now on only the new content answers a
        // notification (a restart's old dashboard would otherwise open a second quarantine screen).
        NotificationCenter::defaultCenter().removeObserverTree(previous);
        previous->deleteLater();
    }
    if (content && !qobject_cast<SplashVC*>(content))
        setupWindowNormal();
}

void MainWindowVC::setupWindowNormal()
{
    const Qt::WindowFlags normal
        = Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
    if (m_window->windowFlags() == normal && !m_window->testAttribute(Qt::WA_TranslucentBackground))
        return;
    const bool visible = m_window->isVisible();
    // Changing the flags makes a new native window, which then takes the opaque surface.
    m_window->setAttribute(Qt::WA_TranslucentBackground, false);
    m_window->setWindowFlags(normal);
    m_window->setFixedSize(kNormalWidth, kNormalHeight);
    placeWindow();
    if (visible)
        m_window->show();
    // The native window stays the focused one across the new flags, so no activation comes; but hiding it took the
    // widgets' activation away: no control had the focus or showed its ring until the next minimise and restore.
    // Handing it back also puts the focus on the first control.
    if (visible && m_window->windowHandle() == QGuiApplication::focusWindow() && !m_window->isActiveWindow())
        QApplication::setActiveWindow(m_window);
}

void MainWindowVC::placeWindow()
{
    const QSize screen = m_window->screen() ? m_window->screen()->geometry().size() : QSize(0, 0);
    m_window->move(screen.width() / 2 - m_window->width() / 2 - 20, screen.height() / 2 - m_window->height() / 2);
}

void MainWindowVC::windowDidLoad()
{
    logGui(QStringLiteral("-[MainWindowVC windowDidLoad]"));
    placeWindow();
    if (!AppHelper::sharedManager().hasFullDiskPermission())
        hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("GUI"), hx::LogLevel::Error,
            QStringLiteral("-[MainWindowVC windowDidLoad]: \"Missing FullDiskAccess\"."));
}
