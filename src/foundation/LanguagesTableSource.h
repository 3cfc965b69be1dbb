#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// The language picker's rows: one row {"key": language code, "value": display name} per configured language, named in
// its own language where known, sorted by name. The settings screen shows the model and learns the chosen row through
// languageSelected().
class LanguagesTableSource : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        KeyRole = Qt::UserRole + 1,
        RowRole
    };

    // The languages of the configuration ("Localizations").
    explicit LanguagesTableSource(QObject* parent = nullptr);
    LanguagesTableSource(const QStringList& codes, QObject* parent);

    // Rows of the codes in display order; a code the system has no name for is left out.
    static QVariantList rowsForCodes(const QStringList& codes);
    // The name of the language as the picker shows it, empty when unknown.
    static QString displayName(const QString& code);
    // Digit runs compare by number, everything else by plain character value.
    static bool namesInOrder(const QString& left, const QString& right);

    const QVariantList& tableData() const { return m_tableData; }
    QVariantMap row(int row) const { return m_tableData.value(row).toMap(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The view's selection changed to this row: logs it and reports the row.
    void selectRow(int row);

Q_SIGNALS:
    void languageSelected(const QVariantMap& row);

private:
    QVariantList m_tableData;
};
