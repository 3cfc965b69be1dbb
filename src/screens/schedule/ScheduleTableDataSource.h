#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class QTableView;

// The older named scan tasks (the "ScheduledScan" list) as a table: name, next run, state and an Edit button.
class ScheduleTableDataSource : public QAbstractTableModel
{
    Q_OBJECT

public:
    static const QStringList& columns();
    // When the task runs next: its first day at its time until it has run, then the day of its last run plus its
    // period (or today, for a task run once) at its time. Computed on the calendar, so a day with a clock change
    // still runs at the time the user chose.
    static QDateTime nextRun(const QVariantMap& task, const QDate& today = QDate::currentDate());

    // Reads the stored list.
    explicit ScheduleTableDataSource(QObject* parent = nullptr);

    void attach(QTableView* tableView);
    void reloadData();
    const QVariantList& tableData() const { return m_tableData; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The Edit button of a row; a row that is no longer listed does nothing.
    void onEditClick(int row);

Q_SIGNALS:
    // The selected task and its row, or an empty task and -1 when none is selected.
    void selectItem(const QVariantMap& task, int row);
    void editItem(const QVariantMap& task, int row);

private:
    void placeEditCells();
    void tableViewSelectionDidChange();

    QVariantList m_tableData;
    QPointer<QTableView> m_tableView;
};
