#include "screens/shared/FileDialogLocale.h"

#include "foundation/AppLocale.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace FileDialogLocale {
namespace {

// The columns of the file system model that hold a size and a modification date.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

// Writes the size and date cells again from the model's values, in the application language.
class LocaleColumnsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto* model = qobject_cast<const QFileSystemModel*>(index.model());
        if (!model || option->text.isEmpty())
            return;
        if (index.column() == kDateColumn) {
            const QDateTime modified = model->lastModified(index);
            if (modified.isValid())
                option->text = AppLocale::shortDateTime(modified);
        } else if (index.column() == kSizeColumn && !model->isDir(index)) {
            option->text = AppLocale::locale().formattedDataSize(model->size(index));
        }
    }
};

} // namespace

void apply(QFileDialog* dialog)
{
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree)
        return;
    auto* delegate = new LocaleColumnsDelegate(tree);
    tree->setItemDelegateForColumn(kSizeColumn, delegate);
    tree->setItemDelegateForColumn(kDateColumn, delegate);
}

} // namespace FileDialogLocale
