#include "shell/home/AboutView.h"

#include "ui_About.h"

#include "foundation/AppConfig.h"
#include "foundation/BuildInfo.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/alert/LinkOpener.h"
#include "uikit/buttons/BoxButton.h"

#include <QFileInfo>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QSvgRenderer>

AboutView::AboutView(QWidget* parent)
    : QFrame(parent)
    , m_ui(std::make_unique<Ui::AboutView>())
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    customInit();
    m_ui->labelVersion->setText(AppConfig::appVersion());
    m_ui->labelDemoPackage->setVisible(BuildInfo::demoPackage);
    connect(m_ui->btnAgreement, &QPushButton::clicked, this, &AboutView::clickAgreement);
    connect(m_ui->btnPrivacy, &QPushButton::clicked, this, &AboutView::clickPrivacy);
    connect(m_ui->btnClose, &BoxButton::clicked, this, &AboutView::clickClose);
}

AboutView::~AboutView() = default;

void AboutView::customInit()
{
    hx::console(QStringLiteral("-[AboutView customInit]"));
    setAttribute(Qt::WA_StyledBackground);
    setMinimumWidth(420);
    setStyleSheet(QStringLiteral("AboutView { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                 "#backgroundImageView { background: %3; border-top-left-radius: 8px;"
                                 " border-top-right-radius: 8px; }"
                                 "#labelTitle { font-size: 18px; font-weight: bold; color: %4; }"
                                 "#labelVersion, #labelComputerIDCaption { color: %5; }"
                                 "#labelDemoPackage { color: %6; }"
                                 "#labelComputerID { color: %4; font-family: monospace; }"
                                 "#btnAgreement, #btnPrivacy { border: none; background: transparent; color: %3; }")
                      .arg(Theme::css(QStringLiteral("ContextMenuBackground")), Theme::css(QStringLiteral("Border2")),
                          Theme::css(QStringLiteral("BtnBackground1")), Theme::css(QStringLiteral("Text1")),
                          Theme::css(QStringLiteral("Text4")), Theme::css(QStringLiteral("AccentRed"))));
    // The banner image when the resources have one (drawn to the panel's width, renderBanner); the interface file's
    // plain banner otherwise.
    m_ui->backgroundImageView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_ui->backgroundImageView->setFixedHeight(88);
    if (QFileInfo::exists(bannerPath()))
        renderBanner();
    else
        m_ui->backgroundImageView->setPixmap(
            QIcon(hx::resourceRoot() + QStringLiteral("/images/AppIcon.svg")).pixmap(QSize(48, 48)));
}

QString AboutView::bannerPath()
{
    return hx::resourceRoot() + QStringLiteral("/images/popup_background_topbar.svg");
}

void AboutView::renderBanner()
{
    QSvgRenderer renderer(bannerPath());
    QLabel* view = m_ui->backgroundImageView;
    if (!renderer.isValid() || view->width() <= 0)
        return;
    // Filling the whole width: the artwork is cut at its top and bottom rather than left short at its sides.
    renderer.setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(view->size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(view->size())));
    painter.end();
    view->setPixmap(pixmap);
}

void AboutView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (QFileInfo::exists(bannerPath()))
        renderBanner();
}

QLabel* AboutView::labelComputerID() const
{
    return m_ui->labelComputerID;
}

void AboutView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (event->spontaneous())
        return;
    // The keyring may wait on its unlock prompt: it is asked off the GUI thread, so the window (the menu this was
    // chosen from closing) goes on meanwhile. An identifier that lives in this run only is none to show.
    m_ui->labelComputerID->setText(QStringLiteral("\u2026"));
    AppConfig::keptDeviceUniqueIDInBackground(this, [this](const std::optional<QString>& identifier) {
        m_ui->labelComputerID->setText(
            identifier ? *identifier : LocalString::forKey(QStringLiteral("About_ComputerID_Unavailable")));
    });
    // The keyboard starts on Close, so Enter or Escape closes the panel at once.
    m_ui->btnClose->setFocus(Qt::OtherFocusReason);
}

void AboutView::clickAgreement()
{
    hx::console(QStringLiteral("|AboutView| clickAgreement"));
    LinkOpener::open(AppConfig::eulaUrl().toString());
}

void AboutView::clickPrivacy()
{
    hx::console(QStringLiteral("|AboutView| clickPrivacy"));
    LinkOpener::open(AppConfig::privacyPolicyUrl().toString());
}

void AboutView::clickClose()
{
    NotificationCenter::defaultCenter().post(NotificationNames::NT_HIDE_ABOUT);
}

void AboutView::mousePressEvent(QMouseEvent* event)
{
    hx::console(QStringLiteral("|AboutView| mouseDown"));
    event->accept();
}
