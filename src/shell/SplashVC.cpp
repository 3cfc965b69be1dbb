/*
 * Paints the start-up image and gives the window over to the home screen one second after
 * initialisation is reported, unless other content has already taken its place. The notification
 * leads through appDidInitialize to a delayed openHome. Separately, the connection alerts all go
 * through showErrorMessage, which queues a modal alert and acts on the button chosen.
 */
#include "shell/SplashVC.h"

#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "shell/HXApp.h"
#include "shell/MainWindowVC.h"
#include "uikit/AlertPresenter.h"
#include "uikit/ScreenFactory.h"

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
    // Only ever hidden here: showing a widget that has no parent yet would open it as a window of its own.
    if (!shouldShow())
        hide();
    NotificationCenter::defaultCenter().addObserver(
        this, NotificationNames::kInitializeComplete, [this](const Notification&) { appDidInitialize(); });
}

SplashVC::~SplashVC()
{
    logSplash(QStringLiteral("-[SplashVC dealloc]"));
}

bool SplashVC::shouldShow()
{
    // On a later run that starts in the background both sides are false and the splash stays
    // hidden; on a first run the left side alone makes it show.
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
    // When no home screen is registered, make returns null and the splash stays. Otherwise the
    // controller removes this widget with deleteLater, so the object is still valid while this
    // call returns.
    if (QWidget* home = ScreenFactory::instance().make(QStringLiteral("Home"), QStringLiteral("HomeVC")))
        controller->setContentViewController(home);
}

void SplashVC::showErrorInternet(std::function<void()> retry)
{
    showErrorMessage(LocalString::forKey(QStringLiteral("Splash_connection_lost_retry")),
        LocalString::forKey(QStringLiteral("Splash_connection_error")), std::move(retry));
}

void SplashVC::showNoInternetGoOffline(std::function<void()> retry)
{
    showErrorMessage(LocalString::forKey(QStringLiteral("Splash_connection_lost_offline")),
        LocalString::forKey(QStringLiteral("Splash_connection_error")), std::move(retry));
}

// Has no message text, so the title alone carries the notice.
void SplashVC::showNoInternetRetryBlock(std::function<void()> retry)
{
    showErrorMessage(QString(), LocalString::forKey(QStringLiteral("Splash_no_internet")), std::move(retry));
}

// Returns before the alert is shown; the answer is handled inside the queued block, which
// therefore holds its own copies of the texts and the retry handler.
void SplashVC::showErrorMessage(const QString& message, const QString& title, std::function<void()> retry)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("GUI"), hx::LogLevel::Debug,
        QStringLiteral("|SplashVC| showErrorMessage"));
    mainQueue::async(this, [message, title, retry = std::move(retry)]() {
        // The answers in order, named in English for the code; the buttons show them in the user's language.
        QStringList answers;
        // Without a handler the list starts at "Restart", so answer 0 means "Retry" in one case
        // and "Restart" in the other. That is why the choice is compared by name below and not by
        // index.
        if (retry)
            answers.append(QStringLiteral("Retry"));
        answers << QStringLiteral("Restart") << QStringLiteral("Quit");
        QStringList buttons;
        for (const QString& name : answers)
            buttons.append(LocalString::forKey(QStringLiteral("Splash_") + name));
        // Blocks this block until the user answers; the result is used as an index into the
        // buttons, which have the same order as answers.
        const int answer = AlertPresenter::instance().runModal({ title, message, buttons });
        hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("GUI"), hx::LogLevel::Debug,
            QStringLiteral("Alert: %1").arg(answer));
        // An index outside the list gives an empty string, which matches no branch, so nothing
        // happens.
        const QString chosen = answers.value(answer);
        // The name is offered only with a handler present, so retry is never empty here.
        if (chosen == QStringLiteral("Retry"))
            retry();
        else if (chosen == QStringLiteral("Restart"))
            NotificationCenter::defaultCenter().post(NotificationNames::APP_RESTART);
        else if (chosen == QStringLiteral("Quit")) {
            if (HXApp* app = HXApp::existingInstance())
                app->terminate();
        }
    });
}

void SplashVC::paintEvent(QPaintEvent*)
{
    // Static, so the image is loaded at the first paint and reused by later ones.
    static QSvgRenderer renderer(hx::resourceRoot() + QStringLiteral("/images/Startsplash.svg"));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(rect()));
    // The line under the name is in the user's language, so it is drawn here and not in the image. Its place and
    // look follow the image's 700 x 600 design.
    const double scale = height() / 600.0;
    QFont font(QStringLiteral("DejaVu Sans"));
    // At a height of 300 the scale is 0.5 and the text is 9 px high. The lower bound of 1 is
    // needed because a pixel size of zero is not accepted.
    font.setPixelSize(qMax(1, qRound(18 * scale)));
    painter.setFont(font);
    painter.setPen(QColor(0xdb, 0xe7, 0xfb));
    // A band across the full width, so the text centres whatever its length: from y 398 to 428 at
    // a height of 600, from 199 to 214 at 300.
    const QRectF line(0, 398 * scale, width(), 30 * scale);
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, LocalString::forKey(QStringLiteral("Splash_Starting")));
}
