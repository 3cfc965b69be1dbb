/*
 * Shows the progress of a definitions download inside the main window. The constructor sets the
 * starting state, the first show inside a host window sizes and places that window, and each
 * progress report then updates the labels and the bar. openHome asks the application's navigation
 * for the home screen and does nothing but log when there is none.
 */
#include "screens/definitions/AntivirusDefintionsDownloadVC.h"

#include "ui_AntivirusDefintionsDownloadVC.h"

#include "foundation/HXAppProtocol.h"
#include "foundation/HXNavigation.h"
#include "platform/Log.h"
#include "uikit/Images.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"

#include <QScreen>

AntivirusDefintionsDownloadVC::AntivirusDefintionsDownloadVC(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::AntivirusDefintionsDownloadVC>())
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    m_ui->appIconLabel->setPixmap(Images::icon(QStringLiteral("AppIcon")).pixmap(96, 96));
    m_ui->lblCurrentFile->clear();
    m_ui->lblTotalProgress->setText(QStringLiteral("0%"));
    m_ui->customProgressBar->startAnimation();
}

AntivirusDefintionsDownloadVC::~AntivirusDefintionsDownloadVC() = default;

void AntivirusDefintionsDownloadVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placing happens once, so a window the user has moved stays put on later shows. Shown as a
    // window of its own, the screen places nothing and m_placed stays false.
    if (m_placed || !window() || window() == this)
        return;
    // The window, as large as this screen, 20 px left of the centre of its screen.
    m_placed = true;
    QWidget* host = window();
    // expandedTo takes the larger value for width and height separately, so the window never
    // shrinks here.
    host->resize(host->size().expandedTo(sizeHint()));
    if (const QScreen* screen = host->screen()) {
        const QSize area = screen->geometry().size();
        // For a 1440 x 900 screen and a 960 x 600 window this gives x = 720 - 480 - 20 = 220 and y
        // = 450 - 300 = 150.
        host->move(area.width() / 2 - host->width() / 2 - 20, area.height() / 2 - host->height() / 2);
    }
}

bool AntivirusDefintionsDownloadVC::onProgressReportedTotalProgress(
    long totalProgress, const QString& currentFilename, long currentFileProgress)
{
    m_ui->lblTotalProgress->setText(QStringLiteral("%1%").arg(totalProgress));
    UiHelpers::setTextKey(
        m_ui->lblCurrentFile, QStringLiteral("%1 (%2%)").arg(currentFilename).arg(currentFileProgress));
    // Must follow the file text set above, or the last file's name would stay beside the applying
    // message.
    if (totalProgress >= 100) {
        UiHelpers::setTextKey(m_ui->lblStatus, QStringLiteral("DefinitionsDownload_applying"));
        m_ui->lblCurrentFile->clear();
        m_ui->lblCurrentFile->setToolTip(QString());
    }
    m_ui->customProgressBar->setDoubleValue(double(totalProgress));
    return true;
}

void AntivirusDefintionsDownloadVC::openHome()
{
    hx::console(QStringLiteral("|AntivirusDefintionsDownloadVC| openHome"));
    HXAppProtocol* app = HXAppProtocol::current();
    if (HXNavigation* navigator = app ? app->navigation() : nullptr) {
        HXError error;
        navigator->navigateToScreenWithID(ScreenIDs::home, {}, this, &error);
    }
}
