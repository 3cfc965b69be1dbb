#pragma once

#include <QAbstractTableModel>
#include <QStringList>

// The settings screen's table of stored log lines ("AppLogs"), one line a row, read once when it is made.
class LogsTableDataSource : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit LogsTableDataSource(QObject* parent = nullptr);

    const QStringList& tableData() const { return m_tableData; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QStringList m_tableData;
};
