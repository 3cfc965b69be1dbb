#include "screens/scan/ThreatDetailsVC.h"

#include "ui_ThreatDetailsVC.h"

#include "engine/history/AvHistoryItemThreat.h"
#include "engine/history/HXMAHelpers.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/LocalString.h"
#include "platform/Log.h"
#include "platform/PathText.h"
#include "screens/scan/ThreatsTableDataSource.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/WindowPresets.h"
#include "uikit/buttons/BoxButton.h"

#include <QPushButton>

namespace {

// Room for a long path without covering the main window.
constexpr QSize kLargestSheet(760, 560);

QString textOf(const QVariantMap& record, const QString& key)
{
    return ThreatsTableDataSource::textOf(record, key);
}

QString lastPathComponent(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

// The engine describes a detection in English ("Contains recognition pattern of <signature>"), and records keep its
// words; the sheet shows them in the user's language.
QString shownDescription(const QString& stored)
{
    static const QString pattern = QStringLiteral("Contains recognition pattern of ");
    if (!stored.startsWith(pattern))
        return stored;
    return LocalString::forKey(QStringLiteral("ThreatDetails_recognition_pattern")).arg(stored.mid(pattern.size()));
}

} // namespace

ThreatDetailsVC::ThreatDetailsVC(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ThreatDetailsVC>())
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    connect(m_ui->closeBoxButton, &BoxButton::clicked, this, &ThreatDetailsVC::clickClose);
    m_ui->closeBoxButton->setDefault(true);
    // The keyboard starts on Close, whose ring shows; the description, reached with Tab to scroll it, shows one too.
    m_ui->closeBoxButton->button()->setFocus(Qt::OtherFocusReason);
    m_ui->threatDescriptionTextEdit->setStyleSheet(
        QStringLiteral("QPlainTextEdit:focus { border: 2px solid %1; }")
            .arg(Theme::css(QStringLiteral("FocusRing"), QColor(0x1f, 0x6f, 0xeb))));
}

ThreatDetailsVC::~ThreatDetailsVC() = default;

ThreatDetailsVC* ThreatDetailsVC::present(QWidget* parent, ThreatDetailsVCDelegate* delegate)
{
    auto* sheet = new ThreatDetailsVC(parent ? parent->window() : nullptr);
    sheet->m_deleteWhenDismissed = true;
    sheet->setDelegate(delegate);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->m_openWhenFilled = true;
    return sheet;
}

void ThreatDetailsVC::setThreatDict(const QVariantMap& record)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("GUI"), hx::LogLevel::Default,
        QStringLiteral("-[ThreatDetailsVC setThreatDict:]: \"%1\".").arg(textOf(record, ThreatRecord::FILE_PATH)));
    show(ThreatRecord::shownPath(record), ThreatsTableDataSource::riskCategoryText(record),
        textOf(record, ThreatRecord::THREAT_DETAILS),
        QStringLiteral("Risk_level_") + textOf(record, ThreatRecord::RISK_LEVEL));
}

void ThreatDetailsVC::setThreat(const AvHistoryItemThreat& threat)
{
    show(PathText::escaped(threat.source.toUtf8()),
        LocalString::forKey(HXMAHelpers::riskCategoryKeyFromInt(int(threat.riskCategory.value_or(-1)))),
        threat.threatDescription,
        QStringLiteral("Risk_level_") + HXMAHelpers::riskLevelKeyFromInt(int(threat.riskLevel.value_or(-1))));
}

void ThreatDetailsVC::show(
    const QString& source, const QString& category, const QString& description, const QString& levelKey)
{
    // A quarantined copy without its record has no source or category: an empty text, not a missing key.
    const auto orEmpty = [](const QString& text) { return text.isNull() ? QStringLiteral("") : text; };
    UiHelpers::setTextKey(m_ui->threatSourceLabel, orEmpty(source));
    UiHelpers::setTextKey(m_ui->threatNameLabel, orEmpty(lastPathComponent(source)));
    UiHelpers::setTextKey(m_ui->threatTypeLabel, orEmpty(category));
    m_ui->threatDescriptionTextEdit->setPlainText(shownDescription(description));
    const QString level = LocalString::forKey(levelKey);
    UiHelpers::setTextKey(
        m_ui->riskLevelLabel, QStringLiteral("%1: %2").arg(LocalString::forKey(QStringLiteral("Risk_level")), level));
    if (const auto color = Theme::color(levelKey))
        UiHelpers::colorSpecificWord(m_ui->riskLevelLabel, level, *color);
    // Sized with its style applied, as it will show.
    ensurePolished();
    WindowPresets::fitSheetToText(this, kLargestSheet);
    // Opened only now, at its final size: the dialog is centred on its parent once, before the window manager maps
    // it. Moved while being mapped, it could land in the screen's corner under some window managers.
    if (m_openWhenFilled) {
        m_openWhenFilled = false;
        WindowPresets::centreOnParentWindow(this);
        open();
    }
}

void ThreatDetailsVC::dismiss()
{
    QDialog::done(QDialog::Rejected);
    if (m_deleteWhenDismissed)
        deleteLater();
}

void ThreatDetailsVC::clickClose()
{
    if (m_delegate)
        m_delegate->threatDetailsVCClickClose(this);
    else
        dismiss();
}

void ThreatDetailsVC::reject()
{
    clickClose();
}
