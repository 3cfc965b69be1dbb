#pragma once

#include <QStringList>

class QObject;
class QWidget;

// The attribute pass over a widget tree built from a .ui file. Designer's dynamic properties ("textKey", "localized",
// "backgroundUIColor", ...) name what the interface file wants done; after setupUi() the pass visits the root and then
// every descendant (pre-order), and applies each object's attributes in the order the file lists them. Each is applied
// once: a language chosen later applies to screens built later.
//
// Table columns take their attributes from the view, prefixed with the column: "column0_textKey", "column2_textBold".
namespace UiAttributes {

void apply(QWidget* root);
// Every attribute name the pass understands (without column prefixes).
QStringList knownAttributes();
// The underline flag last set on the control (false when never set).
bool underline(const QObject* control);

} // namespace UiAttributes
