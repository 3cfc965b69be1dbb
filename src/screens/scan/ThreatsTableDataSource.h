#pragma once

#include "screens/shared/TableCellSwitchAV.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTableView>
#include <QVariantMap>

class QItemSelection;

class ThreatsTableDataSource;

// Told when the user selects a row of a threat table.
class ThreatsTableDataSourceDelegate
{
public:
    virtual ~ThreatsTableDataSourceDelegate() = default;
    // The row's "FILE_PATH", or a null text when no row is selected.
    virtual void threatsTableDataSourceSelectID(ThreatsTableDataSource* source, const QString& path) = 0;
    virtual void threatsTableDataSourceUnselectID(ThreatsTableDataSource* source, const QString& path) = 0;
    virtual void threatsTableDataSourceUpdateSelection(ThreatsTableDataSource* source) = 0;
};

// The threats of the running (or last) scan as a table model: one row per threat record, one record per file (the
// first report of a path wins, compared by the file system's exact bytes). Rows are never changed in place: an edit
// replaces the row with a new record. The scanning and the results views show the same source.
//
// Columns: the check cell, the file path, the chosen action, the risk category, the risk level (in its risk colour)
// and the result of the action.
class ThreatsTableDataSource : public QAbstractTableModel, public TableCellSwitchAVDelegate
{
    Q_OBJECT

public:
    enum Column
    {
        Check,
        FilePath,
        Action,
        RiskCategory,
        RiskLevel,
        ActionResult,
        ColumnCount
    };
    // The whole record of a row.
    static constexpr int RecordRole = Qt::UserRole + 1;
    // Identifiers of the columns, as the table's interface file names them.
    static QString columnIdentifier(int column);

    explicit ThreatsTableDataSource(QObject* parent = nullptr);

    const QList<QVariantMap>& tableDataArray() const { return m_rows; }
    void setTableDataArray(const QList<QVariantMap>& rows);
    // Appends the records whose file is not listed yet, in order; answers how many rows were added.
    qsizetype appendThreats(const QList<QVariantMap>& records);
    void replaceRow(qsizetype row, const QVariantMap& record);
    // The row of the record's file (by exact bytes), -1 when not listed.
    qsizetype rowOfRecord(const QVariantMap& record) const;
    // Rows whose "SELECTED" is true.
    QList<QVariantMap> selectedRows() const;

    bool hideCheckboxes() const { return m_hideCheckboxes; }
    void setHideCheckboxes(bool hide);
    // Not owned.
    void setDelegate(ThreatsTableDataSourceDelegate* delegate) { m_delegate = delegate; }
    ThreatsTableDataSourceDelegate* delegate() const { return m_delegate; }
    // The row last selected in a table, -1 when none.
    int selectedRowIndex() const { return m_selectedRowIndex; }

    // Shows the rows in the table: sets this model, the table look and the check cells; the table's selection changes
    // reach tableViewSelectionDidChange(). A source may serve several tables; the last one given is its tableView().
    void setTableView(QTableView* view);
    QTableView* tableView() const { return m_tableView; }
    void tableViewSelectionDidChange(QTableView* view);

    // Texts of the cells: a missing or null value (the engine stores null when it has no text) shows as empty.
    static QString textOf(const QVariantMap& record, const QString& key);
    static QString actionText(const QVariantMap& record);
    static QString actionResultText(const QVariantMap& record);
    static QString riskCategoryText(const QVariantMap& record);
    static QString riskLevelText(const QVariantMap& record);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void tableCellSwitchAVChangeItem(TableCellSwitchAV* cell) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Keeps the result column within the room beside the other columns and a fair share for the path.
    void limitResultColumn(QTableView* view) const;
    void fitShortColumnsWhenRowsChange(QTableView* view);
    void placeCheckCells(QTableView* view, int first, int last);
    void placeCheckCellsEverywhere(int first, int last);
    void rebuildIndex();

    QList<QVariantMap> m_rows;
    QHash<QByteArray, qsizetype> m_rowOfPath;
    bool m_hideCheckboxes = false;
    ThreatsTableDataSourceDelegate* m_delegate = nullptr;
    int m_selectedRowIndex = -1;
    QList<QPointer<QTableView>> m_views;
    QPointer<QTableView> m_tableView;
    // The width of the longest result text (several tables may show the rows; they share a font).
    int m_resultTextWidth = 0;
};
