/*
 * Holds the threat records of a scan and serves them to one or more tables, with a tick cell in
 * the first column of each row on screen. Records enter through setTableDataArray, appendThreats
 * and replaceRow, which keep m_rows and the path index m_rowOfPath in step, signal the views and
 * then refresh the tick cells. A tick travels the other way: the cell hands back its changed
 * record, which is found by path and put in its row. Ticks live in the records themselves, while
 * the highlighted row is a separate state reported to the delegate and the notification centre.
 */
#include "screens/scan/ThreatsTableDataSource.h"

#include "engine/quarantine/ThreatRecord.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "uikit/Theme.h"
#include "uikit/tables/TableLook.h"

#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>

namespace {

const QString kSelected = QStringLiteral("SELECTED");
const QString kNone = QStringLiteral("None");

void logGui(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("GUI"), hx::LogLevel::Default, text);
}

// Each word with its first letter in upper case and the rest in lower case.
QString capitalized(const QString& text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& c : result) {
        // Anything but a letter or digit ends a word, so "trojan-spy" becomes "Trojan-Spy". A
        // leading digit uses up the word's start: "3RD" becomes "3rd".
        if (c.isLetterOrNumber()) {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return result;
}

// An empty key gives an empty text without a lookup, so a record that lacks the value leaves its
// table cell blank.
QString noneOrLocalised(const QString& key)
{
    if (key == kNone)
        return LocalString::forKey(QStringLiteral("popScanReport_InitializeComponent_None"));
    return key.isEmpty() ? QString() : LocalString::forKey(key);
}

} // namespace

QString ThreatsTableDataSource::textOf(const QVariantMap& record, const QString& key)
{
    const QVariant value = record.value(key);
    return value.isNull() ? QString() : value.toString();
}

QString ThreatsTableDataSource::columnIdentifier(int column)
{
    static const QStringList identifiers { QStringLiteral("Check"), QStringLiteral("FilePath"),
        QStringLiteral("Action"), QStringLiteral("RiskCategory"), QStringLiteral("RiskLevel"),
        QStringLiteral("ActionResult") };
    // The list follows the column order; a number outside it gives an empty text.
    return identifiers.value(column);
}

ThreatsTableDataSource::ThreatsTableDataSource(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ThreatsTableDataSource::setTableDataArray(const QList<QVariantMap>& rows)
{
    // The same files in the same order (a change of ticks or actions): the rows change in place, and the tables keep
    // their check cells and selection.
    const bool sameFiles = rows.size() == m_rows.size() && !rows.isEmpty()
        && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(), [](const QVariantMap& a, const QVariantMap& b) {
               // Compared as path bytes, the same key that m_rowOfPath uses.
               return ThreatRecord::filePathBytes(a) == ThreatRecord::filePathBytes(b);
           });
    if (sameFiles) {
        // The index needs no rebuild here: each path is still at the row it had.
        m_rows = rows;
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
        placeCheckCellsEverywhere(0, int(m_rows.size()) - 1);
        return;
    }
    beginResetModel();
    m_rows = rows;
    // Rebuilt inside the reset, so that whoever answers modelReset already finds rows by their new
    // places.
    rebuildIndex();
    endResetModel();
    placeCheckCellsEverywhere(0, int(m_rows.size()) - 1);
}

// Adds only the threats whose path is not in the table yet and returns how many that were. A
// record with a known path is dropped, not merged: the existing row keeps its tick and action.
qsizetype ThreatsTableDataSource::appendThreats(const QList<QVariantMap>& records)
{
    QList<QVariantMap> fresh;
    QHash<QByteArray, qsizetype> added;
    for (const QVariantMap& record : records) {
        const QByteArray path = ThreatRecord::filePathBytes(record);
        if (m_rowOfPath.contains(path) || added.contains(path))
            continue;
        // The row the record will have once appended: with 10 rows in the table, the first two new
        // paths get 10 and 11. Keeping them here also drops a path that comes twice in the same
        // batch.
        added.insert(path, m_rows.size() + fresh.size());
        fresh.append(record);
    }
    // An insertion of no rows must not be announced, as its last row would lie before its first.
    if (fresh.isEmpty())
        return 0;
    const int first = int(m_rows.size());
    // The last row is inclusive: 3 new records after 10 rows are announced as 10 to 12.
    beginInsertRows({}, first, first + int(fresh.size()) - 1);
    m_rows += fresh;
    m_rowOfPath.insert(added);
    endInsertRows();
    // Cells can be set only once the views know the new rows, hence after endInsertRows.
    placeCheckCellsEverywhere(first, int(m_rows.size()) - 1);
    return fresh.size();
}

void ThreatsTableDataSource::replaceRow(qsizetype row, const QVariantMap& record)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // The old path is read before the record is overwritten. Removing it first matters when the
    // new record has another path, which would otherwise leave the old one pointing at this row.
    m_rowOfPath.remove(ThreatRecord::filePathBytes(m_rows.at(row)));
    m_rows[row] = record;
    m_rowOfPath.insert(ThreatRecord::filePathBytes(record), row);
    Q_EMIT dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
    placeCheckCellsEverywhere(int(row), int(row));
}

qsizetype ThreatsTableDataSource::rowOfRecord(const QVariantMap& record) const
{
    return m_rowOfPath.value(ThreatRecord::filePathBytes(record), -1);
}

// The ticked records in table order; the highlighted row plays no part.
QList<QVariantMap> ThreatsTableDataSource::selectedRows() const
{
    QList<QVariantMap> selected;
    for (const QVariantMap& row : m_rows) {
        if (row.value(kSelected).toBool())
            selected.append(row);
    }
    return selected;
}

void ThreatsTableDataSource::setHideCheckboxes(bool hide)
{
    if (m_hideCheckboxes == hide)
        return;
    m_hideCheckboxes = hide;
    placeCheckCellsEverywhere(0, int(m_rows.size()) - 1);
}

void ThreatsTableDataSource::rebuildIndex()
{
    m_rowOfPath.clear();
    // If a path occurs twice, the index keeps its last row.
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        m_rowOfPath.insert(ThreatRecord::filePathBytes(m_rows.at(row)), row);
}

void ThreatsTableDataSource::setTableView(QTableView* view)
{
    // A null view only clears the current one; tables attached earlier stay attached and go on
    // being updated.
    m_tableView = view;
    if (!view)
        return;
    // Attaching a table twice would double its connections, and each selection would be reported
    // twice.
    if (m_views.contains(view))
        return;
    m_views.append(view);
    // Comes before the connections below: setModel gives the view a new selection model, and that
    // is the one to listen to.
    view->setModel(this);
    TableLook::apply(view);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    QHeaderView* header = view->horizontalHeader();
    // The short columns fit their longest text in the current language (a category can be as long as "Potentially
    // unwanted application"); the path takes the rest and is shortened in its middle.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(Check, QHeaderView::Fixed);
    header->setSectionResizeMode(FilePath, QHeaderView::Stretch);
    header->resizeSection(Check, 32);
    TableLook::elideAtEnd(view, ActionResult);
    fitShortColumnsWhenRowsChange(view);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this, view = QPointer<QTableView>(view)] {
            if (view)
                tableViewSelectionDidChange(view);
        });
    // Cells are kept up to date only in tables on screen; a table that is shown again, scrolled or resized catches up.
    view->installEventFilter(this);
    // The viewport is watched as well as the table, since it can change size by itself, as when a
    // scroll bar appears.
    view->viewport()->installEventFilter(this);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, view = QPointer<QTableView>(view)] {
        if (view)
            placeCheckCells(view, 0, int(m_rows.size()) - 1);
    });
    placeCheckCells(view, 0, int(m_rows.size()) - 1);
}

void ThreatsTableDataSource::fitShortColumnsWhenRowsChange(QTableView* view)
{
    // Sized to their contents by the header, the columns made each row a scan adds or Clean Now updates measure the
    // whole table on the GUI thread; instead only the changed rows are measured and a column grows when they need it.
    // A new set of rows fits the columns afresh.
    // The result column's longest text is kept, so that the column can show more of it when the table widens.
    const auto fitRows = [this, view](int first, int last) {
        QHeaderView* header = view->horizontalHeader();
        for (const int column : { Action, RiskCategory, RiskLevel, ActionResult }) {
            // Starting from the present width means a column can only grow here: at 90 pixels, a
            // text of 120 widens it to 120 and one of 60 changes nothing. The result column starts
            // from its remembered text width instead, because its real width may have been cut by
            // limitResultColumn.
            int width = column == ActionResult ? m_resultTextWidth : header->sectionSize(column);
            for (int row = first; row <= last && row < m_rows.size(); ++row)
                width = qMax(width, view->sizeHintForIndex(index(row, column)).width());
            if (column == ActionResult)
                m_resultTextWidth = width;
            else if (width > header->sectionSize(column))
                header->resizeSection(column, width);
        }
        // Runs even if no column grew, since wider neighbours leave the result column less room.
        limitResultColumn(view);
    };
    // Goes back to the header's own widths first, so that columns widened by earlier rows can
    // become narrow again.
    const auto fitAfresh = [this, view, fitRows] {
        QHeaderView* header = view->horizontalHeader();
        for (const int column : { Action, RiskCategory, RiskLevel })
            header->resizeSection(column, header->sectionSizeHint(column));
        m_resultTextWidth = header->sectionSizeHint(ActionResult);
        fitRows(0, int(m_rows.size()) - 1);
    };
    // The view is the context object of these four connections, so they end with it and the plain
    // pointer held by the lambdas is not used after it is gone.
    connect(this, &QAbstractItemModel::rowsInserted, view,
        [fitRows](const QModelIndex&, int first, int last) { fitRows(first, last); });
    connect(this, &QAbstractItemModel::dataChanged, view,
        [fitRows](
            const QModelIndex& topLeft, const QModelIndex& bottomRight) { fitRows(topLeft.row(), bottomRight.row()); });
    connect(this, &QAbstractItemModel::modelReset, view, fitAfresh);
    connect(this, &QAbstractItemModel::layoutChanged, view, fitAfresh);
    fitAfresh();
}

bool ThreatsTableDataSource::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize) {
        auto* view = qobject_cast<QTableView*>(watched);
        // The event may come from the viewport, whose parent is the table.
        if (!view)
            view = qobject_cast<QTableView*>(watched->parent());
        if (view && m_views.contains(view)) {
            placeCheckCells(view, 0, int(m_rows.size()) - 1);
            if (event->type() == QEvent::Resize)
                limitResultColumn(view);
        }
    }
    // The event is only observed here and goes on to its receiver.
    return QAbstractTableModel::eventFilter(watched, event);
}

void ThreatsTableDataSource::limitResultColumn(QTableView* view) const
{
    // A failed row's result is a sentence ("Failed: it could not be moved to quarantine (it belongs to another
    // user)"): it gets the room the other columns leave beside a fair share for the path, and never less than the
    // word that says what happened; the sentence is shortened at its end and whole in the tool tip.
    constexpr double kPathShare = 0.35;
    constexpr int kCellGap = 24;
    QHeaderView* header = view->horizontalHeader();
    const int viewport = view->viewport()->width();
    // No width yet, so there is nothing to share out; the resize that brings one calls this again.
    if (viewport <= 0)
        return;
    int others = 0;
    for (const int column : { Check, Action, RiskCategory, RiskLevel })
        others += header->sectionSize(column);
    const QString word = LocalString::forKey(QStringLiteral("Failed")) + QStringLiteral(": ");
    const int least
        = qMax(header->sectionSizeHint(ActionResult), view->fontMetrics().horizontalAdvance(word) + kCellGap);
    // With a viewport of 800 and 322 taken by the other columns, the path's share is 280 and 198
    // is left: a text of 400 is cut to 198, one of 150 gets 150. With a viewport of 400 the sum is
    // negative and the least width applies.
    const int room = qMax(least, viewport - others - int(viewport * kPathShare));
    header->resizeSection(ActionResult, qMin(qMax(m_resultTextWidth, least), room));
}

void ThreatsTableDataSource::placeCheckCellsEverywhere(int first, int last)
{
    for (const QPointer<QTableView>& view : std::as_const(m_views)) {
        // A table that has been deleted leaves a null pointer in the list. A hidden one is skipped
        // and catches up on its next show event.
        if (view && view->isVisible())
            placeCheckCells(view, first, last);
    }
}

void ThreatsTableDataSource::placeCheckCells(QTableView* view, int first, int last)
{
    // Only the rows on screen get their cells, so thousands of threats stay light; scrolling and resizing bring the
    // cells of the rows that come into view. A table not laid out yet gets the rows a screen can hold.
    constexpr int kRowsOfAScreen = 100;
    // rowAt gives -1 where no row lies at that height: at the top when the table is empty or not
    // laid out, at the bottom when the rows end above the viewport's edge.
    const int top = view->rowAt(0);
    const int bottom = view->rowAt(view->viewport()->height() - 1);
    first = qMax(first, qMax(top, 0));
    // Asked for rows 0 to 4999 while 40 to 62 are on screen, this places 40 to 62. If the rows end
    // above the bottom edge, the last row asked for stays the limit.
    last = top < 0 ? qMin(last, first + kRowsOfAScreen) : (bottom < 0 ? last : qMin(last, bottom));
    for (int row = first; row <= last && row < m_rows.size(); ++row) {
        const QModelIndex cellIndex = index(row, Check);
        // A row keeps the cell it has and only its contents are refreshed; a new cell belongs to
        // the view once set.
        auto* cell = qobject_cast<TableCellSwitchAV*>(view->indexWidget(cellIndex));
        if (!cell) {
            cell = new TableCellSwitchAV;
            view->setIndexWidget(cellIndex, cell);
        }
        const QVariantMap& record = m_rows.at(row);
        cell->setItem(record);
        cell->setDelegate(this);
        cell->setSelected(record.value(kSelected).toBool());
        // Only the switch is hidden. The cell stays, so showing the switches again needs no new
        // cells.
        cell->btnSwitch()->setVisible(!m_hideCheckboxes);
    }
}

void ThreatsTableDataSource::tableViewSelectionDidChange(QTableView* view)
{
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    // -1 stands for no highlighted row, both in the notification and in the member; the delegate
    // then gets an empty path.
    m_selectedRowIndex = rows.isEmpty() ? -1 : rows.first().row();
    NotificationCenter::defaultCenter().post(
        NotificationNames::kAvThreatsSelect, {}, { { QStringLiteral("SELECTED_ROW"), m_selectedRowIndex } });
    if (!m_delegate)
        return;
    const QString path = m_selectedRowIndex < 0
        ? QString()
        : m_rows.value(m_selectedRowIndex).value(ThreatRecord::FILE_PATH).toString();
    m_delegate->threatsTableDataSourceSelectID(this, path);
}

void ThreatsTableDataSource::tableCellSwitchAVChangeItem(TableCellSwitchAV* cell)
{
    const QVariantMap& item = cell->item();
    logGui(QStringLiteral("SET ENABLED: %1 FOR: %2")
               .arg(item.value(kSelected).toBool() ? QStringLiteral("YES") : QStringLiteral("NO"),
                   item.value(ThreatRecord::FILE_PATH).toString()));
    // Looked up by path and not by the cell's position, as the rows may have been replaced since
    // the cell was filled. A record that has left the table is ignored.
    const qsizetype row = rowOfRecord(item);
    if (row < 0)
        return;
    replaceRow(row, item);
    // Sent without a row number, unlike the notification for a change of the highlighted row: a
    // receiver must not count on SELECTED_ROW being there.
    NotificationCenter::defaultCenter().post(NotificationNames::kAvThreatsSelect);
}

QString ThreatsTableDataSource::actionText(const QVariantMap& record)
{
    return noneOrLocalised(textOf(record, ThreatRecord::ACTION));
}

QString ThreatsTableDataSource::actionResultText(const QVariantMap& record)
{
    const QVariant result = record.value(ThreatRecord::ACTION_RESULT);
    // A missing result reads as "None", while one that is present but empty stays blank.
    const QString shown = noneOrLocalised(result.isValid() && !result.isNull() ? result.toString() : kNone);
    // The stored word is compared, not the shown one, which depends on the language.
    if (result.toString() != QStringLiteral("Failed"))
        return shown;
    // A failed action says why, as the quarantine screen does.
    const QString action = textOf(record, ThreatRecord::ACTION);
    if (action != QStringLiteral("Quarantine") && action != QStringLiteral("Remove"))
        return shown;
    const QString why = LocalString::forKey(QStringLiteral("Clean_error_") + action);
    const QString detail = ThreatRecord::failureText(record);
    // Both texts go in with a single arg() call, so a percent sign with a digit in the failure
    // detail is not taken for a placeholder.
    return QStringLiteral("%1: %2").arg(shown, detail.isEmpty() ? why : QStringLiteral("%1 (%2)").arg(why, detail));
}

QString ThreatsTableDataSource::riskCategoryText(const QVariantMap& record)
{
    const QString category = textOf(record, ThreatRecord::RISK_CATEGORY);
    if (category.isEmpty())
        return {};
    // Categories written in capitals ("PUA", "SSN") are keys of their own.
    const QString asGiven = LocalString::forKey(category);
    // A lookup that returns its key unchanged counts as no text found: "TROJAN" is tried as it
    // stands, then as "Trojan".
    return asGiven != category ? asGiven : LocalString::forKey(capitalized(category));
}

QString ThreatsTableDataSource::riskLevelText(const QVariantMap& record)
{
    const QString level = textOf(record, ThreatRecord::RISK_LEVEL);
    return level.isEmpty() ? QString() : LocalString::forKey(QStringLiteral("Risk_level_") + level);
}

int ThreatsTableDataSource::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells in a flat table have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ThreatsTableDataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ThreatsTableDataSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QVariantMap& record = m_rows.at(index.row());
    // The whole record, the same from each column of the row.
    if (role == RecordRole)
        return record;
    if (role == Qt::ForegroundRole && index.column() == RiskLevel) {
        const auto color = Theme::color(QStringLiteral("Risk_level_") + textOf(record, ThreatRecord::RISK_LEVEL));
        return color ? QVariant(*color) : QVariant();
    }
    // The tool tip has the same text as the cell, so a path or result shortened in the table can
    // be read in full.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Check:
        return {};
    case FilePath:
        return ThreatRecord::shownPath(record);
    case Action:
        return actionText(record);
    case RiskCategory:
        return riskCategoryText(record);
    case RiskLevel:
        return riskLevelText(record);
    case ActionResult:
        return actionResultText(record);
    default:
        return textOf(record, ThreatRecord::THREAT_NAME);
    }
}

QVariant ThreatsTableDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Only the keys are kept; the titles are looked up on each call and so follow the current
    // language. The tick column has no key and hence no title.
    static const QStringList keys { QString(), QStringLiteral("threats_column_FilePath"),
        QStringLiteral("threats_column_Action"), QStringLiteral("threats_column_RiskCategory"),
        QStringLiteral("threats_column_RiskLevel"), QStringLiteral("threats_column_ActionResult") };
    const QString key = keys.value(section);
    return key.isEmpty() ? QString() : LocalString::forKey(key);
}
