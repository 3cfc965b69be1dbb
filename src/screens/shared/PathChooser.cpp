/*
 * Opens a file dialog without blocking and passes the chosen path to a callback. Both public
 * methods go through ask(), which returns at once; the callback runs later, when the dialog is
 * accepted, and is not called from here on a cancel.
 */
#include "screens/shared/PathChooser.h"

#include "screens/shared/FileDialogLocale.h"
#include "screens/shared/TypedPathDialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

void FileDialogPathChooser::ask(QWidget* parent, bool folder, Chosen chosen) const
{
    auto* dialog = new QFileDialog(parent);
    // The dialog deletes itself on closing, as nobody keeps a pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    dialog->setDirectory(QDir::homePath());
    if (folder)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    // Window-modal needs a parent window to block; without one the whole application is blocked
    // instead.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    FileDialogLocale::apply(dialog);
    // The callback is passed on here before the connect below moves it away, so these two steps
    // cannot change places.
    if (m_typedPaths == TypedPaths::Offered)
        TypedPathDialog::offerIn(
            dialog, folder ? TypedPathDialog::Wanted::Folder : TypedPathDialog::Wanted::File, chosen);
    QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog, chosen = std::move(chosen)] {
        const QStringList files = dialog->selectedFiles();
        if (!files.isEmpty() && chosen)
            chosen(QFile::encodeName(files.first()));
    });
    dialog->open();
}

void FileDialogPathChooser::chooseFolder(QWidget* parent, Chosen chosen)
{
    ask(parent, true, std::move(chosen));
}

void FileDialogPathChooser::chooseFile(QWidget* parent, Chosen chosen)
{
    ask(parent, false, std::move(chosen));
}
