#include "screens/history/AvHistoryDetailsVC.h"

#include "ui_AvHistoryDetailsVC.h"

#include "engine/history/AvHistoryItem.h"
#include "foundation/AppLocale.h"
#include "foundation/LocalString.h"
#include "foundation/TextHelpers.h"
#include "screens/history/AvHistoryDetailsThreatsTableDataSource.h"
#include "screens/history/AvHistoryTableSource.h"
#include "screens/scan/AntivirusResultsVC.h"
#include "screens/scan/ScanShortfallText.h"
#include "uikit/UiAttributes.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/tables/TableLook.h"

#include <QHeaderView>

namespace {

QString text(const QString& key)
{
    return LocalString::forKey(key);
}

// As wide as the main window.
constexpr int kWidestSheet = 960;

} // namespace

AvHistoryDetailsVC::AvHistoryDetailsVC(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::AvHistoryDetailsVC)
    , m_threatsTableDataSource(new AvHistoryDetailsThreatsTableDataSource(this))
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    setWindowModality(Qt::WindowModal);
    m_threatsTableDataSource->attach(m_ui->threatsTableView);
    TableLook::apply(m_ui->threatsTableView);
    QHeaderView* header = m_ui->threatsTableView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    // A long file name is elided rather than pushing Category, Path and Action out of sight.
    TableLook::limitColumnWidth(m_ui->threatsTableView, 0, 0.3);
    header->setMinimumHeight(header->fontMetrics().height() + 12);
    connect(m_threatsTableDataSource, &AvHistoryDetailsThreatsTableDataSource::selectedID, this,
        &AvHistoryDetailsVC::avHistoryDetailsThreatsTableDataSourceSelectID);
    connect(m_ui->riskDetailsBoxButton, &BoxButton::clicked, this, &AvHistoryDetailsVC::clickRiskDetails);
    connect(m_ui->closeBoxButton, &BoxButton::clicked, this, &AvHistoryDetailsVC::clickClose);
    m_ui->closeBoxButton->setDefault(true);
    refreshBtnRiskDetails();
}

AvHistoryDetailsVC::~AvHistoryDetailsVC() = default;

bool AvHistoryDetailsVC::setAvHistoryItemById(const QString& modelID)
{
    std::optional<AvHistoryItem> item = AvHistoryItem::loadModelById(modelID);
    if (!item)
        return false;
    item->loadModelThreats();
    const QString inProgress = AvHistoryTableSource::inProgressText();
    const auto set = [](QLabel* label, const QString& value) {
        label->setText(value);
        label->setToolTip(value);
    };
    set(m_ui->durationValueLabel,
        !item->duration || *item->duration < 0 ? inProgress : TextHelpers::durationStringFromSeconds(*item->duration));
    set(m_ui->runTypeValueLabel,
        text(item->runType == AvHistoryItem::AvHistoryRunTypeScheduled ? QStringLiteral("Scheduled")
                                                                       : QStringLiteral("Manual")));
    // A run without a type counts as a deep scan.
    const QString scanType = item->scanType.isEmpty() ? QStringLiteral("Deep") : item->scanType;
    set(m_ui->scanTypeValueLabel, text(QStringLiteral("%1_scan").arg(scanType)));
    const double files = item->filesScanned.value_or(0.0);
    set(m_ui->filesScannedValueLabel, AppLocale::locale().toString(files <= -1.0 ? 0.0 : files, 'f', 0));
    set(m_ui->risksCleanedValueLabel, QString::number(std::max<qint64>(item->risksCleaned.value_or(0), 0)));
    set(m_ui->definitionsVersionValueLabel, item->definitionVersion);
    set(m_ui->issuesFoundValueLabel,
        item->totalRisks && *item->totalRisks >= 0 ? QString::number(*item->totalRisks) : inProgress);
    set(m_ui->outcomeValueLabel, outcomeText(*item));
    const QString passedOver = AntivirusResultsVC::passedOverText(item->foldersPassedOver);
    m_ui->passedOverLabel->setText(passedOver);
    m_ui->passedOverLabel->setVisible(!passedOver.isEmpty());
    m_threatsTableDataSource->setDataArray(item->threats.value_or(QList<AvHistoryItemThreat>()));
    m_selectedRiskModelID.clear();
    // The first threat is chosen, so that the table the keyboard starts in has a row to move from and Threat details
    // a threat to show.
    if (m_threatsTableDataSource->rowCount(QModelIndex()) > 0)
        m_ui->threatsTableView->setCurrentIndex(m_threatsTableDataSource->index(0, 0));
    refreshBtnRiskDetails();
    // A longer value (a result in German) widens the sheet, up to the window's width, rather than being cut off.
    layout()->activate();
    const int wanted = std::min(sizeHint().width(), kWidestSheet);
    if (wanted > width())
        resize(wanted, height());
    return true;
}

QString AvHistoryDetailsVC::outcomeText(const AvHistoryItem& item)
{
    const AvScanSession::Shortfall shortfall = ScanShortfallText::fromStored(item.notScannedByCause);
    const QString outcome = ownOutcomeText(item, shortfall);
    // Other users' files and folders it could not read, whatever the outcome.
    const QStringList others = ScanShortfallText::othersLines(shortfall);
    return QStringList(QStringList { outcome } + others).join(u'\n');
}

QString AvHistoryDetailsVC::ownOutcomeText(const AvHistoryItem& item, const AvScanSession::Shortfall& shortfall)
{
    const qint64 notScanned = item.filesNotScanned.value_or(0);
    const QString count = AppLocale::locale().toString(notScanned);
    if (item.outcome == AvHistoryItem::OutcomeIncomplete) {
        const std::optional<quint64> sizeLimit = item.engineSizeLimit && *item.engineSizeLimit > 0
            ? std::optional<quint64>(*item.engineSizeLimit)
            : std::nullopt;
        // What and why, by cause; a run stored without them gives its count alone.
        if (const QStringList lines = ScanShortfallText::ownLines(shortfall, sizeLimit, item.foldersPassedOver);
            !lines.isEmpty())
            return lines.join(u'\n');
        if (notScanned > 0)
            return LocalString::forCount(QStringLiteral("HistoryDetails_OutcomeIncomplete"), notScanned).arg(count);
    }
    if (item.outcome == AvHistoryItem::OutcomeFailed && notScanned > 0)
        return LocalString::forCount(QStringLiteral("HistoryDetails_OutcomeFailedCount"), notScanned).arg(count);
    // Every other outcome in one word, as the list shows it.
    return AvHistoryTableSource::outcomeShortText(item);
}

void AvHistoryDetailsVC::refreshBtnRiskDetails()
{
    m_ui->riskDetailsBoxButton->setEnabled(!m_selectedRiskModelID.isEmpty());
}

void AvHistoryDetailsVC::avHistoryDetailsThreatsTableDataSourceSelectID(const QString& id)
{
    m_selectedRiskModelID = id;
    refreshBtnRiskDetails();
}

void AvHistoryDetailsVC::clickRiskDetails()
{
    for (const AvHistoryItemThreat& threat : m_threatsTableDataSource->dataArray()) {
        if (m_selectedRiskModelID.isEmpty() || threat.modelID != m_selectedRiskModelID)
            continue;
        m_threatDetailsPopupVC = ThreatDetailsVC::present(this, this);
        m_threatDetailsPopupVC->setThreat(threat);
        return;
    }
}

void AvHistoryDetailsVC::threatDetailsVCClickClose(ThreatDetailsVC* sheet)
{
    sheet->dismiss();
}

void AvHistoryDetailsVC::clickClose()
{
    Q_EMIT clickedClose();
}

void AvHistoryDetailsVC::reject()
{
    // Escape and the window's close button close the sheet like its own button.
    clickClose();
    QDialog::reject();
}
