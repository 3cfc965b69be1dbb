/*
 * Edits a removal period held elsewhere, reached only through the two functions in m_store. Each
 * time the sheet is shown it loads the number of days and sets the radio buttons and the field
 * from it; OK writes the choice back, while Cancel leaves the store alone. Both buttons emit their
 * signal before the dialog finishes, so a receiver is still called with an open sheet.
 */
#include "screens/shared/AutoRemovePopupVC.h"

#include "ui_AutoRemovePopupVC.h"

#include "uikit/Images.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/WindowPresets.h"

namespace {

// The longest period the field offers: ten years.
constexpr int kMaximumDays = 3650;

} // namespace

AutoRemovePopupVC::AutoRemovePopupVC(const QString& titleKey, Store store, QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::AutoRemovePopupVC)
    , m_store(std::move(store))
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    UiHelpers::useKitButtonLook(this);
    UiHelpers::setTextKey(m_ui->titleLabel, titleKey);
    // The title key has to be applied to the label first, because the window title is copied from
    // it.
    setWindowTitle(m_ui->titleLabel->text());
    WindowPresets::widenForTitleBar(this);
    setWindowModality(Qt::WindowModal);
    // The minimum of 1 keeps 0 free to mean "Never". The range is set before any value is loaded,
    // as the field limits values to it: a stored 5000 is shown as 3650.
    m_ui->customDaysSpinBox->setRange(1, kMaximumDays);
    setupView();
    connect(m_ui->neverRadioButton, &QRadioButton::clicked, this, [this] { clickRadio(true); });
    connect(m_ui->customRadioButton, &QRadioButton::clicked, this, [this] { clickRadio(false); });
    connect(m_ui->okButton, &QPushButton::clicked, this, &AutoRemovePopupVC::clickBtnOk);
    m_ui->okButton->setDefault(true);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &AutoRemovePopupVC::clickBtnCancel);
}

AutoRemovePopupVC::~AutoRemovePopupVC() = default;

void AutoRemovePopupVC::setupView()
{
    // The band shows only when the resources have its picture.
    m_ui->backgroundImageLabel->setVisible(!Images::path(m_ui->backgroundImageLabel->imageName()).isEmpty());
}

void AutoRemovePopupVC::showEvent(QShowEvent* event)
{
    const int days = m_store.load ? m_store.load() : 0;
    // Zero, a negative number or a missing load function all mean "Never"; the field then waits at
    // 1, disabled. A stored 30 selects the custom button and shows 30.
    const bool never = days < 1;
    m_ui->customDaysSpinBox->setValue(never ? m_ui->customDaysSpinBox->minimum() : days);
    m_ui->neverRadioButton->setChecked(never);
    m_ui->customRadioButton->setChecked(!never);
    setCustomEnabled(!never);
    QDialog::showEvent(event);
}

void AutoRemovePopupVC::clickRadio(bool never)
{
    // Both buttons are set explicitly, so a direct call gives the same state as a click.
    m_ui->neverRadioButton->setChecked(never);
    m_ui->customRadioButton->setChecked(!never);
    setCustomEnabled(!never);
}

void AutoRemovePopupVC::setCustomEnabled(bool enabled)
{
    m_ui->customDaysSpinBox->setEnabled(enabled);
}

void AutoRemovePopupVC::clickBtnOk()
{
    // A value typed but not yet committed by the field counts too.
    m_ui->customDaysSpinBox->interpretText();
    const int days = m_ui->neverRadioButton->isChecked() ? 0 : m_ui->customDaysSpinBox->value();
    // Saved before the signal, so that receivers of clickedOk can read the new period from the
    // store.
    if (m_store.save)
        m_store.save(days);
    Q_EMIT clickedOk(this);
    accept();
}

void AutoRemovePopupVC::clickBtnCancel()
{
    Q_EMIT clickedClose(this);
    reject();
}
