#pragma once

#include <QByteArray>

#include <functional>

// The quarantine folder's naming rule. A copy is stored under the detected file's name made readable (bytes that are
// not UTF-8 become replacement characters); when that name is taken, every "." + extension is removed from it and
// " (copy)" plus the extension is added, again and again until the name is free ("report.pdf", "report (copy).pdf",
// "report (copy) (copy).pdf"). Every name fits NAME_MAX: a name that would not is shortened before its " (copy)"
// part and its extension, so that no file name can keep a file out of quarantine.
namespace QuarantineName {

// The name after `copies` applications of the rule, shortened to fit.
QByteArray candidate(const QByteArray& fileName, int copies);
// The first candidate that `taken` does not claim; empty when none is free after very many tries.
QByteArray firstFree(const QByteArray& fileName, const std::function<bool(const QByteArray&)>& taken);

} // namespace QuarantineName
