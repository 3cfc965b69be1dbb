/*
 * Builds the list of selectable languages and serves it as a flat Qt model. Language codes become
 * display names through displayName(), codes without a name are dropped, and the rest are sorted
 * with namesInOrder() into maps holding "key" (the code) and "value" (the name). data() answers
 * views from those maps, and selectRow() emits the chosen map in languageSelected.
 */
#include "foundation/LanguagesTableSource.h"

#include "foundation/AppConfig.h"
#include "foundation/HXFormat.h"
#include "platform/Log.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace {

const QString kKey = QStringLiteral("key");
const QString kValue = QStringLiteral("value");

// English names replaced by the language's own name.
const QHash<QString, QString>& ownNames()
{
    static const QHash<QString, QString> names {
        { QStringLiteral("German"), QStringLiteral("Deutsch") },
        { QStringLiteral("French"), QStringLiteral("Français") },
        { QStringLiteral("Swedish"), QStringLiteral("Svenska") },
        { QStringLiteral("Finnish"), QStringLiteral("Suomi") },
        { QStringLiteral("Spanish"), QStringLiteral("Español") },
        { QStringLiteral("Norwegian"), QStringLiteral("Norsk") },
        { QStringLiteral("Danish"), QStringLiteral("Dansk") },
        { QStringLiteral("Italian"), QStringLiteral("Italiano") },
        { QStringLiteral("Portuguese"), QStringLiteral("Português") },
        { QStringLiteral("Russian"), QStringLiteral("Русский") },
        { QStringLiteral("Japanese"), QStringLiteral("日本語") },
    };
    return names;
}

// The name of the language in the language of the current locale. Qt knows every language's English and native
// name; the native name serves when the locale's language is that language.
QString localeName(const QString& code)
{
    const QLocale locale(code);
    // QLocale falls back to the C locale for a code it does not know. The prefix test also rejects
    // a code that resolved to a different language: for "pt_BR" the locale's name must start with
    // "pt". The null result makes rowsForCodes() drop the code.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage
        || !locale.name().startsWith(code.section(u'_', 0, 0)))
        return QString();
    if (QLocale::system().language() == locale.language())
        return locale.nativeLanguageName();
    return QLocale::languageToString(locale.language());
}

qsizetype digitRunEnd(const QString& text, qsizetype from)
{
    while (from < text.size() && text.at(from).isDigit())
        ++from;
    return from;
}

QStringView withoutLeadingZeros(QStringView digits)
{
    // One digit is always left, so "007" gives "7" and "000" gives "0".
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.mid(1);
    return digits;
}

} // namespace

LanguagesTableSource::LanguagesTableSource(QObject* parent)
    : LanguagesTableSource(AppConfig::appLocalizations().toStringList(), parent)
{
}

LanguagesTableSource::LanguagesTableSource(const QStringList& codes, QObject* parent)
    : QAbstractListModel(parent)
    , m_tableData(rowsForCodes(codes))
{
}

QString LanguagesTableSource::displayName(const QString& code)
{
    // languageToString() goes by language alone and cannot tell scripts apart, so the two Serbian
    // entries have fixed names.
    if (code == u"sr_lat")
        return QStringLiteral("Srpski");
    if (code == u"sr")
        return QStringLiteral("Српски");
    const QString name = localeName(code);
    // A name without an entry passes through unchanged, as does a null one: "German" becomes
    // "Deutsch", while "Dutch" stays "Dutch".
    return ownNames().value(name, name);
}

bool LanguagesTableSource::namesInOrder(const QString& left, const QString& right)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        if (left.at(i).isDigit() && right.at(j).isDigit()) {
            const qsizetype leftEnd = digitRunEnd(left, i);
            const qsizetype rightEnd = digitRunEnd(right, j);
            const QStringView a = withoutLeadingZeros(QStringView(left).mid(i, leftEnd - i));
            const QStringView b = withoutLeadingZeros(QStringView(right).mid(j, rightEnd - j));
            // With leading zeros gone, the longer run is the larger number. "A2" sorts before
            // "A10" because 1 digit is fewer than 2, and no conversion to an integer can overflow.
            if (a.size() != b.size())
                return a.size() < b.size();
            if (a != b)
                return a < b;
            i = leftEnd;
            j = rightEnd;
            continue;
        }
        // Compares UTF-16 code units, not by locale rules, so Latin names come before Cyrillic
        // ones and those before Japanese.
        if (left.at(i) != right.at(j))
            return left.at(i) < right.at(j);
        ++i;
        ++j;
    }
    // At least one side is used up here, and the one with less left comes first. "A02" and "A2"
    // both have nothing left, so neither precedes the other.
    return (left.size() - i) < (right.size() - j);
}

QVariantList LanguagesTableSource::rowsForCodes(const QStringList& codes)
{
    QList<std::pair<QString, QString>> named;
    for (const QString& code : codes) {
        const QString name = displayName(code);
        if (!name.isEmpty())
            named.append({ name, code });
    }
    // Names that compare as equal keep the order of their codes, which a plain sort would not
    // guarantee.
    std::stable_sort(
        named.begin(), named.end(), [](const auto& a, const auto& b) { return namesInOrder(a.first, b.first); });
    QVariantList rows;
    for (const auto& [name, code] : named)
        rows.append(QVariantMap { { kKey, code }, { kValue, name } });
    return rows;
}

int LanguagesTableSource::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows in a flat list have no children.
    return parent.isValid() ? 0 : int(m_tableData.size());
}

QVariant LanguagesTableSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_tableData.size())
        return QVariant();
    const QVariantMap language = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return language.value(kValue);
    case KeyRole:
        return language.value(kKey);
    case RowRole:
        return language;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> LanguagesTableSource::roleNames() const
{
    // Starts from the base names so that the standard ones, such as "display", stay available
    // beside the two added here.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KeyRole, QByteArrayLiteral("key"));
    names.insert(RowRole, QByteArrayLiteral("row"));
    return names;
}

void LanguagesTableSource::selectRow(int row)
{
    hx::console(hx::format(QStringLiteral("%ld"), row));
    if (row < 0 || row >= m_tableData.size())
        return;
    // this-> is needed because the parameter hides the member function of the same name.
    Q_EMIT languageSelected(this->row(row));
}
