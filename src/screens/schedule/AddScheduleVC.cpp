/*
 * Turns the sheet's controls into one scan task and stores it. The constructor presets the current
 * time and date and wires the buttons; task() reads the controls back whenever it is called.
 * clickAdd() checks the name, stores the task and only then emits its signal, so a listener finds
 * the list already updated. Neither button closes the sheet here: that is left to whoever receives
 * the signals.
 */
#include "screens/schedule/AddScheduleVC.h"

#include "ui_AddScheduleVC.h"

#include "foundation/AppLocale.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "platform/Log.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/buttons/BoxButton.h"

#include <QDateTime>

AddScheduleVC::AddScheduleVC(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::AddScheduleVC)
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    UiHelpers::useKitButtonLook(this);
    setWindowTitle(m_ui->titleLabel->text());
    setWindowModality(Qt::WindowModal);
    m_ui->errorLabel->hide();
    m_ui->timeEdit->setDisplayFormat(AppLocale::timeFormat());
    m_ui->timeEdit->setTime(QTime::currentTime());
    m_ui->dateEdit->setDisplayFormat(AppLocale::locale().dateFormat(QLocale::ShortFormat));
    m_ui->dateEdit->setDate(QDate::currentDate());
    const std::pair<QAbstractButton*, int> periods[] = { { m_ui->onceRadioButton, 0 }, { m_ui->dailyRadioButton, 1 },
        { m_ui->weeklyRadioButton, 7 }, { m_ui->monthlyRadioButton, 30 } };
    // The number is captured by value, because the array is gone by the time a button is clicked.
    for (const auto& [button, period] : periods)
        connect(button, &QAbstractButton::clicked, this, [this, period] { choosePeriod(period); });
    connect(m_ui->previousDayButton, &QPushButton::clicked, this, [this] { stepDay(-1); });
    connect(m_ui->nextDayButton, &QPushButton::clicked, this, [this] { stepDay(1); });
    connect(m_ui->taskNameLineEdit, &QLineEdit::textChanged, m_ui->errorLabel, &QWidget::hide);
    connect(m_ui->addBoxButton, &BoxButton::clicked, this, &AddScheduleVC::clickAdd);
    connect(m_ui->backButton, &QPushButton::clicked, this, &AddScheduleVC::clickBack);
    choosePeriod(0);
}

AddScheduleVC::~AddScheduleVC() = default;

// Sets all four buttons from one number; task() maps the checked button back to the same number
// for "Period".
void AddScheduleVC::choosePeriod(int period)
{
    m_ui->onceRadioButton->setChecked(period == 0);
    m_ui->dailyRadioButton->setChecked(period == 1);
    m_ui->weeklyRadioButton->setChecked(period == 7);
    m_ui->monthlyRadioButton->setChecked(period == 30);
}

void AddScheduleVC::stepDay(int days)
{
    m_ui->dateEdit->setDate(m_ui->dateEdit->date().addDays(days));
}

QVariantMap AddScheduleVC::task() const
{
    const int period = m_ui->dailyRadioButton->isChecked() ? 1
        : m_ui->weeklyRadioButton->isChecked()             ? 7
        : m_ui->monthlyRadioButton->isChecked()            ? 30
                                                           : 0;
    const QTime time = m_ui->timeEdit->time();
    // The area is a sum of flags in which 2 is always present: documents and system both ticked
    // give 2 + 4 + 8 = 14, neither gives 2.
    const int area = 2 + (m_ui->documentsCheckBox->isChecked() ? 4 : 0) + (m_ui->systemCheckBox->isChecked() ? 8 : 0);
    // "At" counts seconds from midnight in whole minutes, so 06:30 gives 6 * 3600 + 30 * 60 =
    // 23400. "ON" is the start of the chosen day in local time, without that clock time.
    return { { QStringLiteral("Name"), m_ui->taskNameLineEdit->text() }, { QStringLiteral("Area"), area },
        { QStringLiteral("Period"), period }, { QStringLiteral("At"), double(time.hour() * 3600 + time.minute() * 60) },
        { QStringLiteral("ON"), double(m_ui->dateEdit->date().startOfDay().toSecsSinceEpoch()) },
        { QStringLiteral("LAST_SCAN_TIMESTAMP"), 0.0 } };
}

void AddScheduleVC::showError(const QString& text)
{
    m_ui->errorLabel->setText(text);
    m_ui->errorLabel->show();
}

QString AddScheduleVC::errorText() const
{
    // isHidden() tells whether the label itself was hidden, so the answer is right even while the
    // sheet is not on screen.
    return m_ui->errorLabel->isHidden() ? QString() : m_ui->errorLabel->text();
}

void AddScheduleVC::clickAdd()
{
    // Trimming serves this test only: a name of blanks is refused, but an accepted name is stored
    // exactly as typed.
    if (m_ui->taskNameLineEdit->text().trimmed().isEmpty()) {
        showError(LocalString::forKey(QStringLiteral("enter_task_name")));
        m_ui->taskNameLineEdit->setFocus();
        return;
    }
    AppStorageManager::sharedManager().storeScheduledScan(task());
    Q_EMIT clickAddScheduleVC(this);
}

void AddScheduleVC::clickBack()
{
    Q_EMIT clickBackAddScheduleVC(this);
}
