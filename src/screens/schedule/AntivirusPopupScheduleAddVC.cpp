/*
 * Edits one scheduled scan and hands the result to its listener as an entry map; nothing is stored
 * here. Controls are filled by the constructor or setEntry() and read back by getModel(), while
 * m_ID and m_customPaths hold the two values that have no control of their own. Each change of
 * kind, day or folders ends in refreshOk(), which decides whether clickConfirm() may emit the
 * entry. The folders come from a second sheet that reports back through its apply and close
 * signals.
 */
#include "screens/schedule/AntivirusPopupScheduleAddVC.h"

#include "ui_AntivirusPopupScheduleAddVC.h"

#include "foundation/AppLocale.h"
#include "foundation/ScheduleEntry.h"
#include "platform/Log.h"
#include "screens/schedule/CustomScanSettingsVC.h"
#include "screens/shared/PathChooser.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/buttons/BoxButton.h"

#include <QShowEvent>

AntivirusPopupScheduleAddVC::AntivirusPopupScheduleAddVC(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::AntivirusPopupScheduleAddVC)
    , m_chooser(std::make_unique<FileDialogPathChooser>(FileDialogPathChooser::TypedPaths::NotOffered))
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    UiHelpers::useKitButtonLook(this);
    m_ui->okBoxButton->setDefault(true);
    setWindowTitle(m_ui->titleLabel->text());
    setWindowModality(Qt::WindowModal);
    m_ui->startTimeEdit->setDisplayFormat(AppLocale::timeFormat());
    m_ui->startTimeEdit->setTime(QTime(6, 0));
    for (QAbstractButton* toggle :
        { static_cast<QAbstractButton*>(m_ui->quickRadioButton), static_cast<QAbstractButton*>(m_ui->deepRadioButton),
            static_cast<QAbstractButton*>(m_ui->customRadioButton) })
        connect(toggle, &QAbstractButton::clicked, this, [this, toggle] { clickToggleType(toggle); });
    // The signal is clicked, which setChecked() does not emit, so code that sets the switches
    // itself has to call refreshOk() afterwards, as setEntry() does.
    for (QCheckBox* day : daySwitches())
        connect(day, &QCheckBox::clicked, this, &AntivirusPopupScheduleAddVC::refreshOk);
    connect(m_ui->enabledCheckBox, &QCheckBox::clicked, this, &AntivirusPopupScheduleAddVC::refreshOk);
    connect(
        m_ui->customSettingsBoxButton, &BoxButton::clicked, this, &AntivirusPopupScheduleAddVC::showCustomScanSettings);
    connect(m_ui->okBoxButton, &BoxButton::clicked, this, &AntivirusPopupScheduleAddVC::clickConfirm);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &AntivirusPopupScheduleAddVC::clickBack);
    // A new entry starts as a quick scan.
    selectType(m_ui->quickRadioButton);
    refreshOk();
}

AntivirusPopupScheduleAddVC::~AntivirusPopupScheduleAddVC() = default;

// The editor owns the chooser and lends the folder sheet a plain pointer to it, so replace it
// before showCustomScanSettings() opens that sheet.
void AntivirusPopupScheduleAddVC::setPathChooser(std::unique_ptr<PathChooser> chooser)
{
    m_chooser = std::move(chooser);
}

void AntivirusPopupScheduleAddVC::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; no control has changed then.
    if (!event->spontaneous())
        refreshOk();
}

// The order is the contract: the switch at index 0 is weekday 1, and both setEntry() and
// getModel() rely on it.
QList<QCheckBox*> AntivirusPopupScheduleAddVC::daySwitches() const
{
    return { m_ui->mondayCheckBox, m_ui->tuesdayCheckBox, m_ui->wednesdayCheckBox, m_ui->thursdayCheckBox,
        m_ui->fridayCheckBox, m_ui->saturdayCheckBox, m_ui->sundayCheckBox };
}

void AntivirusPopupScheduleAddVC::selectType(QAbstractButton* toggle)
{
    // Exactly one kind is on: a click on the kind that is already on leaves it on.
    m_ui->quickRadioButton->setChecked(toggle == m_ui->quickRadioButton);
    m_ui->deepRadioButton->setChecked(toggle == m_ui->deepRadioButton);
    m_ui->customRadioButton->setChecked(toggle == m_ui->customRadioButton);
    // The folder sheet can be reached by this button only for a custom scan. Folders already
    // chosen stay in m_customPaths when the kind changes, so going back to Custom finds them
    // again.
    m_ui->customSettingsBoxButton->setEnabled(toggle == m_ui->customRadioButton);
}

void AntivirusPopupScheduleAddVC::clickToggleType(QAbstractButton* sender)
{
    if (sender == m_ui->quickRadioButton || sender == m_ui->deepRadioButton || sender == m_ui->customRadioButton)
        selectType(sender);
    refreshOk();
}

// Can be called again for another entry: the ID, the folders and all the controls are overwritten.
// refreshOk() comes last because it judges the finished state.
void AntivirusPopupScheduleAddVC::setEntry(const QVariantMap& entry)
{
    m_ID = entry.value(ScheduleEntry::kID).toString();
    m_ui->enabledCheckBox->setChecked(entry.value(ScheduleEntry::kStatus).toBool());
    const QString type = entry.value(ScheduleEntry::kType).toString();
    // Cleared before the kind is looked at, so a quick or deep entry does not inherit the folders
    // of the entry edited before.
    m_customPaths.clear();
    if (type == ScheduleEntry::kTypeQuick) {
        selectType(m_ui->quickRadioButton);
    } else if (type == ScheduleEntry::kTypeCustom) {
        selectType(m_ui->customRadioButton);
        m_customPaths = entry.value(ScheduleEntry::kCustomPaths).toStringList();
        m_customPaths.removeDuplicates();
    } else {
        // The list shows an unknown kind as a deep scan; the editor does the same.
        selectType(m_ui->deepRadioButton);
    }
    m_ui->startTimeEdit->setTime(ScheduleEntry::clockOf(entry));
    // Every switch is set, so none keeps the state of an earlier entry.
    const QList<int> weekdays = ScheduleEntry::weekdaysOf(entry.value(ScheduleEntry::kDays).toString());
    const QList<QCheckBox*> days = daySwitches();
    // Weekdays count from 1 and list positions from 0: Wednesday is day 3 and sits at index 2.
    for (int day = 1; day <= 7; ++day)
        days.at(day - 1)->setChecked(weekdays.contains(day));
    refreshOk();
}

QVariantMap AntivirusPopupScheduleAddVC::getModel() const
{
    ScheduleEntry::EditorState state;
    state.enabled = m_ui->enabledCheckBox->isChecked();
    state.deep = m_ui->deepRadioButton->isChecked();
    state.custom = m_ui->customRadioButton->isChecked();
    state.customPaths = m_customPaths;
    state.startTime = m_ui->startTimeEdit->time();
    const QList<QCheckBox*> days = daySwitches();
    for (int day = 1; day <= 7; ++day) {
        if (days.at(day - 1)->isChecked())
            state.weekdays << day;
    }
    // Empty unless setEntry() supplied an ID, which is how a new entry differs from an edited one.
    state.existingID = m_ID;
    return ScheduleEntry::fromEditor(state);
}

void AntivirusPopupScheduleAddVC::refreshOk()
{
    // The day test reads the day text of the entry as it would be emitted, so OK and the result
    // rest on the same conversion. The folder test counts for Custom only: a quick scan with an
    // empty folder list can be confirmed.
    const bool hasDay = !getModel().value(ScheduleEntry::kDays).toString().isEmpty();
    const bool missingFolders = m_ui->customRadioButton->isChecked() && m_customPaths.isEmpty();
    m_ui->okBoxButton->setEnabled(hasDay && !missingFolders);
}

bool AntivirusPopupScheduleAddVC::isOkEnabled() const
{
    return m_ui->okBoxButton->isEnabled();
}

void AntivirusPopupScheduleAddVC::clickConfirm()
{
    // This method is public and can be called without the button, so the rule is checked again
    // here.
    if (!isOkEnabled())
        return;
    Q_EMIT addNewScheduledScan(this, getModel());
}

void AntivirusPopupScheduleAddVC::clickBack()
{
    Q_EMIT antivirusPopupScheduleAddVCClose(this);
}

void AntivirusPopupScheduleAddVC::showCustomScanSettings()
{
    // An earlier folder sheet is closed first, so m_customScanSettingsVC refers to the one sheet
    // in use.
    closeCustomScanSettings();
    auto* sheet = new CustomScanSettingsVC(m_customPaths, m_chooser.get(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_customScanSettingsVC = sheet;
    connect(sheet, &CustomScanSettingsVC::customScanSettingsApply, this,
        &AntivirusPopupScheduleAddVC::customScanSettingsApply);
    // Closing without applying leaves m_customPaths as it was; if it is still empty for a custom
    // scan, OK stays disabled.
    connect(sheet, &CustomScanSettingsVC::customScanSettingsClose, this, [this] {
        closeCustomScanSettings();
        refreshOk();
    });
    sheet->open();
}

void AntivirusPopupScheduleAddVC::customScanSettingsApply(const QStringList& paths)
{
    m_customPaths = paths;
    closeCustomScanSettings();
    refreshOk();
}

void AntivirusPopupScheduleAddVC::closeCustomScanSettings()
{
    if (m_customScanSettingsVC)
        m_customScanSettingsVC->close();
    // Deletion on close is deferred by Qt, so the pointer is cleared by hand; otherwise
    // customScanSettingsVC() could still return the closed sheet for a moment.
    m_customScanSettingsVC = nullptr;
}
