#pragma once

class QFileDialog;

// Qt's own file dialog writes its sizes and dates with the system's locale; these make them follow the application
// language like every other date and number the program shows ("18.12.26 18:05" in German, "12/18/26 6:05 PM" in
// English, whatever the system's locale is).
namespace FileDialogLocale {

// Applies to the dialog's detail view; a dialog without one (the desktop's own) is left as it is.
void apply(QFileDialog* dialog);

} // namespace FileDialogLocale
