/*
 * Shows a form with a title, a message and an OK button. The owner fills in the texts through the
 * two labels; a click on OK closes nothing here but posts a notification, and the observer decides
 * what happens to the panel.
 */
#include "uikit/menu/CustomAlertVC.h"

#include "ui_CustomAlertVC.h"

#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"

CustomAlertVC::CustomAlertVC(QWidget* parent)
    : QFrame(parent)
    , m_ui(std::make_unique<Ui::CustomAlertVC>())
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    UiHelpers::useKitButtonLook(this);
    connect(m_ui->okButton, &QPushButton::clicked, this, &CustomAlertVC::clickOk);
}

CustomAlertVC::~CustomAlertVC() = default;

QLabel* CustomAlertVC::textTitle() const
{
    return m_ui->textTitle;
}

QLabel* CustomAlertVC::textMessage() const
{
    return m_ui->textMessage;
}

void CustomAlertVC::clickOk()
{
    NotificationCenter::defaultCenter().post(NotificationNames::NT_DARKWEB_HIDE_ERROR);
}
