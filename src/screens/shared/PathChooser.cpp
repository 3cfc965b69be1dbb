#include "screens/shared/PathChooser.h"

#include <QDir>
#include <QFileDialog>

namespace {

void ask(QWidget* parent, QFileDialog::FileMode mode, PathChooser::Chosen chosen)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(mode);
    dialog->setDirectory(QDir::homePath());
    if (mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog, chosen = std::move(chosen)] {
        const QStringList files = dialog->selectedFiles();
        if (!files.isEmpty() && chosen)
            chosen(files.first());
    });
    dialog->open();
}

} // namespace

void FileDialogPathChooser::chooseFolder(QWidget* parent, Chosen chosen)
{
    ask(parent, QFileDialog::Directory, std::move(chosen));
}

void FileDialogPathChooser::chooseFile(QWidget* parent, Chosen chosen)
{
    ask(parent, QFileDialog::ExistingFile, std::move(chosen));
}
