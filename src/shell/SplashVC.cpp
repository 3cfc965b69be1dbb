#include "shell/SplashVC.h"

#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "shell/MainWindowVC.h"
#include "shell/ScreenFactory.h"

#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>

namespace {

void logSplash(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("GUI"), hx::LogLevel::Default, text);
}

} // namespace

SplashVC::SplashVC(MainWindowVC* windowController, QWidget* parent)
    : QWidget(parent)
    , m_windowController(windowController)
{
    logSplash(QStringLiteral("-[SplashVC viewDidLoad]"));
    setObjectName(QStringLiteral("splashView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setVisible(shouldShow());
    NotificationCenter::defaultCenter().addObserver(this, NotificationNames::kInitializeComplete,
                                                    [this](const Notification&) { appDidInitialize(); });
}

SplashVC::~SplashVC()
{
    logSplash(QStringLiteral("-[SplashVC dealloc]"));
}

bool SplashVC::shouldShow()
{
    return !AppStorageManager::sharedManager().notFirstRun() || !AppConfig::startInBackground();
}

void SplashVC::appDidInitialize()
{
    logSplash(QStringLiteral("[SplashVC] Handle notification: com.morvalis.antivirus.initialize.complete."));
    // Posted on a start-up thread: only schedule work here. The splash may be gone by then.
    QPointer<SplashVC> self(this);
    mainQueue::after(1000, [self]() {
        if (self)
            self->openHome();
    });
}

void SplashVC::openHome()
{
    logSplash(QStringLiteral("-[SplashVC openHome]"));
    MainWindowVC* controller = m_windowController;
    if (!controller || controller->contentViewController() != this)
        return; // the navigator has already replaced the splash
    if (QWidget* home = ScreenFactory::instance().make(QStringLiteral("Home"), QStringLiteral("HomeVC")))
        controller->setContentViewController(home);
}

void SplashVC::paintEvent(QPaintEvent*)
{
    static QSvgRenderer renderer(hx::resourceRoot() + QStringLiteral("/images/Startsplash.svg"));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(rect()));
}
