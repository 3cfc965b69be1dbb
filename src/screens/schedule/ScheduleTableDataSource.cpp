/*
 * Presents the stored scan tasks as a read-only table with an Edit button in the last column. The
 * tasks are copied from the storage manager into m_tableData on construction and on reloadData(),
 * and cells, buttons and signals work from that copy. Each model reset makes the view drop its
 * cell widgets, so placeEditCells() runs again after it. Selecting a row or clicking its button
 * sends the task's map together with its row number, which is valid until the next reload.
 */
#include "screens/schedule/ScheduleTableDataSource.h"

#include "foundation/AppLocale.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "platform/Log.h"
#include "uikit/tables/EditCellView.h"
#include "uikit/tables/HeaderSizeHint.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

namespace {

QTime timeOfDay(const QVariantMap& task)
{
    // "At" is in seconds, and only hours and minutes are kept: 45000 gives 45000 / 3600 = 12 and
    // 750 % 60 = 30, so 12:30. Hours wrap at 24, and a missing value gives 00:00.
    const qint64 at = qint64(task.value(QStringLiteral("At")).toDouble());
    return QTime(int((at / 3600) % 24), int((at / 60) % 60));
}

} // namespace

const QStringList& ScheduleTableDataSource::columns()
{
    // The position in this list is the column number, and the identifiers also form the header's
    // translation keys, so renaming one means changing data() and the keys too.
    static const QStringList identifiers { QStringLiteral("Name"), QStringLiteral("NextRun"), QStringLiteral("State"),
        QStringLiteral("Edit") };
    return identifiers;
}

QDateTime ScheduleTableDataSource::nextRun(const QVariantMap& task, const QDate& today)
{
    const QTime time = timeOfDay(task);
    const double last = task.value(QStringLiteral("LAST_SCAN_TIMESTAMP")).toDouble();
    // A missing or zero timestamp means the task has not run yet, so its first day comes from
    // "ON".
    if (last <= 0) {
        const QDate first = QDateTime::fromSecsSinceEpoch(qint64(task.value(QStringLiteral("ON")).toDouble())).date();
        return QDateTime(first, time);
    }
    const int period = task.value(QStringLiteral("Period")).toInt();
    // With a period of 7 and a last run on 3 March at 18:40, a task set for 12:30 is next due on
    // 10 March at 12:30: the clock time of the last run is dropped.
    if (period >= 1)
        return QDateTime(QDateTime::fromSecsSinceEpoch(qint64(last)).date().addDays(period), time);
    return QDateTime(today, time);
}

ScheduleTableDataSource::ScheduleTableDataSource(QObject* parent)
    : QAbstractTableModel(parent)
    , m_tableData(AppStorageManager::sharedManager().getScheduledScan().value_or(QVariantList()))
{
}

void ScheduleTableDataSource::attach(QTableView* tableView)
{
    m_tableView = tableView;
    // The selection model connected below is created by setModel(), so the model has to be set
    // first.
    tableView->setModel(this);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &ScheduleTableDataSource::tableViewSelectionDidChange);
    // Connected after setModel(), so the view's own reset handler runs first and removes the old
    // cell widgets. In the other order it would remove the new ones.
    connect(this, &QAbstractItemModel::modelReset, this, &ScheduleTableDataSource::placeEditCells);
    // Setting the model does not emit modelReset, so the first set of buttons is placed by hand.
    placeEditCells();
}

void ScheduleTableDataSource::reloadData()
{
    // The list has to be swapped between the two reset calls, so that the view never reads a row
    // count that does not match the data. The end of the reset also brings the Edit buttons back.
    // If nothing is stored, the table becomes empty.
    beginResetModel();
    m_tableData = AppStorageManager::sharedManager().getScheduledScan().value_or(QVariantList());
    endResetModel();
}

void ScheduleTableDataSource::placeEditCells()
{
    if (!m_tableView)
        return;
    const int editColumn = int(columns().indexOf(QStringLiteral("Edit")));
    for (int row = 0; row < m_tableData.size(); ++row) {
        auto* cell = new EditCellView;
        cell->button()->setText(LocalString::forKey(QStringLiteral("Schedule_legacy_edit")));
        // The row is captured here, not read back from a title.
        connect(cell->button(), &QPushButton::clicked, this, [this, row] { onEditClick(row); });
        // The view takes ownership of the cell and deletes it when the index gets another widget
        // or the model is reset.
        m_tableView->setIndexWidget(index(row, editColumn), cell);
    }
}

void ScheduleTableDataSource::onEditClick(int row)
{
    hx::console(QStringLiteral("|ScheduleTableDataSource| onEditClick: %1").arg(row));
    if (row < 0 || row >= m_tableData.size())
        return;
    Q_EMIT editItem(m_tableData.at(row).toMap(), row);
}

int ScheduleTableDataSource::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tableData.size());
}

int ScheduleTableDataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant ScheduleTableDataSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_tableData.size() || role != Qt::DisplayRole)
        return {};
    const QVariantMap task = m_tableData.at(index.row()).toMap();
    const QString& column = columns().at(index.column());
    if (column == QStringLiteral("Name"))
        return task.value(QStringLiteral("Name")).toString();
    if (column == QStringLiteral("NextRun"))
        return AppLocale::shortDateTime(nextRun(task));
    if (column == QStringLiteral("State")) {
        const QString state = task.value(QStringLiteral("State")).toString();
        // A stored state is shown as it is, untranslated; only an empty one is replaced by the
        // translated "Ready" text.
        return state.isEmpty() ? LocalString::forKey(QStringLiteral("Schedule_state_Ready")) : state;
    }
    // The "Edit" column has no text, as its button covers the cell.
    return {};
}

QVariant ScheduleTableDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::SizeHintRole) || section < 0
        || section >= columns().size())
        return {};
    // The size is computed from the same translated title that is displayed, so longer words in
    // another language widen the column.
    if (role == Qt::SizeHintRole)
        return headerSizeHint(headerData(section, orientation, Qt::DisplayRole).toString());
    return LocalString::forKey(QStringLiteral("Schedule_legacy_column_%1").arg(columns().at(section)));
}

void ScheduleTableDataSource::tableViewSelectionDidChange()
{
    // selectedRows() lists only rows selected across all columns, so the view has to select whole
    // rows. If several are selected, the first one listed is reported.
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    hx::console(QStringLiteral("|ScheduleTableDataSource| selected: %1").arg(row));
    if (row < 0 || row >= m_tableData.size())
        Q_EMIT selectItem({}, -1);
    else
        Q_EMIT selectItem(m_tableData.at(row).toMap(), row);
}
