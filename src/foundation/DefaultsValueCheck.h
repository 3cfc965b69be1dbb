#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// What each key of the settings store must hold (installed with UserDefaults::setValueCheck): a value of another kind
// is dropped alone, and so is a damaged item of the lists the store keeps. A record keeps every field that reads: a
// quarantine record is dropped only when its paths cannot be read (its copy then shows as one without a record), a
// scheduled scan only when it cannot say what to scan or when.
namespace DefaultsValueCheck {

std::optional<QVariant> checkedValue(const QString& key, const QVariant& value);

} // namespace DefaultsValueCheck
