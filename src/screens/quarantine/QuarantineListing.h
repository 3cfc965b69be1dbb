#pragma once

#include <QList>
#include <QVariantMap>

// The rows of the quarantine screen: one per file in the quarantine folder, paired with its quarantine record.
namespace QuarantineListing {

// Every visible file of the quarantine folder, newest first. A file is paired with the record whose quarantined path
// is exactly its path; a file that no record lists still gets a row (its "FILE_PATH" is empty) so that the user can
// delete it. Records whose file is gone are not listed.
QList<QVariantMap> loadRows();

// Whether the row was made from a quarantine record (and so knows where its file came from).
bool hasRecord(const QVariantMap& row);

} // namespace QuarantineListing
