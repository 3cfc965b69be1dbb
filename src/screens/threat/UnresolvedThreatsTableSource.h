#pragma once

#include "screens/shared/TickedRowsModel.h"

#include <QHash>

// The rows of the list of unresolved threats (UnresolvedThreats entries) and what each column shows: the file, the
// threat, why it was left where it was found and whose file it is. A row is identified by its path.
class UnresolvedThreatsTableSource : public TickedRowsModel
{
    Q_OBJECT

public:
    explicit UnresolvedThreatsTableSource(QObject* parent = nullptr);

    static QString rowID(const QVariantMap& row);
    // The threat's name; active protection names a threat by its path, so then the engine's details name it.
    static QString threatText(const QVariantMap& row);
    // "You", or the owner's user name (or number).
    static QString ownerText(const QVariantMap& row);

protected:
    QString cellText(const QVariantMap& row, const QString& column) const override;
    QString headerText(const QString& column) const override;

private:
    mutable QHash<QString, QString> m_owners;
};
