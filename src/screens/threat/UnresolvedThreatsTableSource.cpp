/*
 * Supplies the columns, headers and cell texts for a table of threat records, which the base class
 * identifies by file path and ticks. Texts are worked out from the record when a cell asks for
 * them; only owner names are kept, in m_owners, because finding one can mean a lookup in the user
 * database.
 */
#include "screens/threat/UnresolvedThreatsTableSource.h"

#include "engine/quarantine/ThreatRecord.h"
#include "engine/quarantine/UnresolvedThreats.h"
#include "foundation/LocalString.h"

#include <pwd.h>
#include <unistd.h>

UnresolvedThreatsTableSource::UnresolvedThreatsTableSource(QObject* parent)
    : TickedRowsModel(QStringLiteral("UnresolvedThreatsTableSource"), ThreatRecord::FILE_PATH,
        { QStringLiteral("Check"), QStringLiteral("File"), QStringLiteral("Threat"), QStringLiteral("Reason"),
            QStringLiteral("Owner") },
        parent)
{
}

QString UnresolvedThreatsTableSource::rowID(const QVariantMap& row)
{
    return row.value(ThreatRecord::FILE_PATH).toString();
}

QString UnresolvedThreatsTableSource::threatText(const QVariantMap& row)
{
    const QString name = row.value(ThreatRecord::THREAT_NAME).toString();
    // Some records may carry the path as the threat's name; as the File column shows the path
    // already, the details are used instead.
    if (!name.isEmpty() && name != rowID(row))
        return name;
    return row.value(ThreatRecord::THREAT_DETAILS).toString();
}

QString UnresolvedThreatsTableSource::ownerText(const QVariantMap& row)
{
    bool known = false;
    // The flag is needed because 0 is a real user ID (root), while a missing or unreadable value
    // also converts to 0.
    const uid_t owner = uid_t(row.value(ThreatRecord::FILE_OWNER).toULongLong(&known));
    if (!known) {
        return UnresolvedThreats::isOthers(row) ? LocalString::forKey(QStringLiteral("Threat_reason_OtherOwner"))
                                                : LocalString::forKey(QStringLiteral("Unresolved_owner_you"));
    }
    if (owner == ::geteuid())
        return LocalString::forKey(QStringLiteral("Unresolved_owner_you"));
    struct passwd entry
    {
    };
    struct passwd* found = nullptr;
    char buffer[1024];
    // The call returns 0 with a null result when the user has no entry, so both are tested. Any
    // error, such as an entry too big for the buffer, leads to the numeric text below. The name
    // points into the buffer and is copied before returning.
    if (::getpwuid_r(owner, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return LocalString::forKey(QStringLiteral("Unresolved_owner_user")).arg(owner);
}

QString UnresolvedThreatsTableSource::cellText(const QVariantMap& row, const QString& column) const
{
    if (column == QStringLiteral("File"))
        return ThreatRecord::shownPath(row);
    if (column == QStringLiteral("Threat"))
        return threatText(row);
    if (column == QStringLiteral("Reason")) {
        const QString why = ThreatRecord::failureText(row);
        return why.isEmpty() ? LocalString::forKey(QStringLiteral("Threat_reason_Unknown")) : why;
    }
    if (column == QStringLiteral("Owner")) {
        // Asked at every paint: a user name is looked up once.
        const QString key = row.value(ThreatRecord::FILE_OWNER).toString();
        // Not cached: without an owner ID the text depends on the rest of the row, so rows sharing
        // the empty key can differ.
        if (key.isEmpty())
            return ownerText(row);
        auto known = m_owners.constFind(key);
        if (known == m_owners.cend())
            known = m_owners.insert(key, ownerText(row));
        return *known;
    }
    // "Check" ends up here, as its cell is a widget and has no text.
    return {};
}

QString UnresolvedThreatsTableSource::headerText(const QString& column) const
{
    // The column's internal name completes the key: "File" looks up "Unresolved_column_File", so a
    // new column needs a string of that form.
    return LocalString::forKey(QStringLiteral("Unresolved_column_%1").arg(column));
}
