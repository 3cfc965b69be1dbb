#pragma once

#include "screens/shared/TickedRowsModel.h"

// The folders of a custom scheduled scan as a table: tick and path. Rows are {"PATH", "SELECTED"}, identified by
// "PATH"; a folder is listed once.
class AvCustomScanPathsDataSource : public TickedRowsModel
{
    Q_OBJECT

public:
    explicit AvCustomScanPathsDataSource(QObject* parent = nullptr);

    static QList<QVariantMap> rowsOf(const QStringList& paths);
    QStringList paths() const;
    // Appends the folder unless it is listed; answers whether it was added.
    bool addPath(const QString& path);
    // Keeps only the rows that are not ticked.
    void removeTicked();

protected:
    QString cellText(const QVariantMap& row, const QString& column) const override;
    QString headerText(const QString& column) const override;
};
