#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <QTableView>

// A table whose first column ("Check") holds a check cell for each row's tick and whose other columns show the row's
// texts. It places the cells, counts the rows and columns, answers the header titles (with room to show them whole)
// and follows the row the user selects; a subclass holds the rows and gives their cells, texts and titles.
class TickedRowsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // logName names the model in its log lines; columns are the column identifiers in table order, "Check" first.
    TickedRowsTableModel(QString logName, QStringList columns, QObject* parent = nullptr);

    // Shows the rows in the table with their check cells and follows its row selection from now on.
    void attach(QTableView* tableView);
    QTableView* tableView() const { return m_tableView; }
    const QStringList& columns() const { return m_columns; }
    // The row last selected in the table, -1 when none.
    int selectedRowIndex() const { return m_selectedRowIndex; }

    int rowCount(const QModelIndex& parent = {}) const final;
    int columnCount(const QModelIndex& parent = {}) const final;
    QVariant data(const QModelIndex& index, int role) const final;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const final;

Q_SIGNALS:
    // The row last clicked: its ID, or an empty ID when no row is selected.
    void selectedID(const QString& id);
    // A tick changed.
    void selectionUpdated();

protected:
    const QString& logName() const { return m_logName; }
    virtual int itemCount() const = 0;
    // The identifier selectedID reports for a row.
    virtual QString idOfRow(int row) const = 0;
    // A check cell for a new row (the table owns it), and bringing a row's cell up to date with the row.
    virtual QWidget* newCheckCell() = 0;
    virtual void updateCheckCell(QWidget* cell, int row) = 0;
    // What a cell shows for a role; by default textAt() as display text and tool tip.
    virtual QVariant cellData(int row, const QString& column, int role) const;
    virtual QString textAt(int row, const QString& column) const;
    // The title of a column other than "Check".
    virtual QString headerText(const QString& column) const = 0;
    // The user selected a row (-1: none); called before selectedID is sent.
    virtual void rowSelected(int row);

private:
    void placeCheckCells();
    void tableViewSelectionDidChange();

    const QString m_logName;
    const QStringList m_columns;
    int m_selectedRowIndex = -1;
    QPointer<QTableView> m_tableView;
};
