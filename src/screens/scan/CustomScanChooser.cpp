#include "screens/scan/CustomScanChooser.h"

#include "foundation/LocalString.h"
#include "screens/shared/FileDialogLocale.h"
#include "screens/shared/TypedPathDialog.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSet>
#include <QTreeView>

namespace {

// Room for the names beside the size, type and date columns and the places list.
constexpr int kWidth = 900;
constexpr int kHeight = 540;

// A file dialog in which files and folders can be chosen together: its views select several rows of either kind,
// and accepting takes the selected rows as they are instead of opening a selected folder.
class FileAndFolderDialog : public QFileDialog
{
public:
    explicit FileAndFolderDialog(QWidget* parent)
        : QFileDialog(parent, LocalString::forKey(QStringLiteral("AntivirusScan_ChooserTitle")))
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFiles);
        // Otherwise it starts in the folder the program was started from.
        setDirectory(QDir::homePath());
        for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
            if (view->objectName() == u"listView" || view->objectName() == u"treeView")
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
        // The detail view's size, type and date columns as wide as what they show; the name takes the rest.
        if (auto* tree = findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = tree->header();
            header->setStretchLastSection(false);
            for (int section = 0; section < header->count(); ++section)
                header->setSectionResizeMode(
                    section, section == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
        }
        FileDialogLocale::apply(this);
        resize(qMax(width(), kWidth), qMax(height(), kHeight));
    }

    QStringList chosenPaths() const
    {
        QStringList paths;
        QSet<QString> seen;
        for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
            auto* model = qobject_cast<QFileSystemModel*>(view->model());
            if (!model || !view->selectionModel() || !view->isVisible())
                continue;
            for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
                const QString path = model->filePath(index);
                if (!seen.contains(path)) {
                    seen.insert(path);
                    paths.append(path);
                }
            }
        }
        return paths;
    }

    void accept() override
    {
        m_paths = chosenPaths();
        if (m_paths.isEmpty()) {
            QFileDialog::accept();
            m_paths = selectedFiles();
            return;
        }
        QDialog::accept();
    }

    QStringList paths() const { return m_paths; }

private:
    QStringList m_paths;
};

} // namespace

void FileDialogScanChooser::choose(QWidget* parent, Chosen chosen)
{
    auto* dialog = new FileAndFolderDialog(parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    TypedPathDialog::offerIn(dialog, TypedPathDialog::Wanted::FileOrFolder, [chosen](const QByteArray& path) {
        if (chosen)
            chosen({ path });
    });
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, chosen = std::move(chosen)] {
        QList<QByteArray> paths;
        for (const QString& path : dialog->paths())
            paths.append(QFile::encodeName(path));
        if (!paths.isEmpty() && chosen)
            chosen(paths);
    });
    dialog->open();
}
