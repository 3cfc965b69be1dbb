/*
 * Lets the user add and remove folders in a table and hands the result to the owner by signal. The
 * paths become rows of the data source, which this dialog owns as its parent; edits change only
 * those rows, and paths() reads them back. Button states follow the rows through refreshUI(),
 * which has to run after each change. Neither Apply nor Close hides the dialog: both only emit,
 * and the receiver decides what happens next.
 */
#include "screens/schedule/CustomScanSettingsVC.h"

#include "ui_CustomScanSettingsVC.h"

#include "foundation/LocalString.h"
#include "platform/Log.h"
#include "screens/schedule/AvCustomScanPathsDataSource.h"
#include "screens/shared/PathChooser.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/tables/TableLook.h"

#include <QFile>
#include <QHeaderView>
#include <QPointer>

CustomScanSettingsVC::CustomScanSettingsVC(const QStringList& paths, PathChooser* chooser, QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::CustomScanSettingsVC)
    , m_dataSource(new AvCustomScanPathsDataSource(this))
    , m_chooser(chooser)
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    UiHelpers::useKitButtonLook(this);
    // The title is copied from the label, so this has to come after setupUi() and the attribute
    // pass, which may set the label's text.
    setWindowTitle(m_ui->titleLabel->text());
    setWindowModality(Qt::WindowModal);
    m_ui->hintLabel->setText(LocalString::forKey(QStringLiteral("Schedule_folders_hint")));
    m_dataSource->setDataArray(AvCustomScanPathsDataSource::rowsOf(paths));
    // The model has to be attached before the header is set up below, since sections 0 and 1 exist
    // only once the view has a model.
    m_dataSource->attach(m_ui->pathsTableView);
    TableLook::apply(m_ui->pathsTableView);
    QHeaderView* header = m_ui->pathsTableView->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 36);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setMinimumHeight(header->fontMetrics().height() + 12);

    // TickedRowsModel emits this when a check box is clicked, not when setDataArray() replaces the
    // rows. That is why adding and removing folders call refreshUI() themselves.
    connect(m_dataSource, &TickedRowsModel::selectionUpdated, this, [this] {
        hx::console(QStringLiteral("|CustomScanSettingsVC| avCustomScanPathsDataSourceUpdateSelection"));
        refreshUI();
    });
    connect(m_ui->addFolderButton, &QPushButton::clicked, this, &CustomScanSettingsVC::clickAddFolder);
    connect(m_ui->removeBoxButton, &BoxButton::clicked, this, &CustomScanSettingsVC::clickButtonRemove);
    connect(m_ui->applyBoxButton, &BoxButton::clicked, this, &CustomScanSettingsVC::clickApply);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &CustomScanSettingsVC::clickClose);
    refreshUI();
}

// Defined here, where the Ui class is complete; the unique_ptr could not delete the type that the
// header only declares.
CustomScanSettingsVC::~CustomScanSettingsVC() = default;

QStringList CustomScanSettingsVC::paths() const
{
    return m_dataSource->paths();
}

void CustomScanSettingsVC::refreshUI()
{
    // Remove needs at least one ticked row, while Apply needs at least one row, ticked or not.
    m_ui->removeBoxButton->setEnabled(!m_dataSource->getSelected().isEmpty());
    m_ui->applyBoxButton->setEnabled(!m_dataSource->dataArray().isEmpty());
}

void CustomScanSettingsVC::clickAddFolder()
{
    if (!m_chooser)
        return;
    // The answer can arrive after the dialog has been destroyed, so the callback holds a QPointer
    // and not a bare this.
    m_chooser->chooseFolder(this, [self = QPointer(this)](const QByteArray& bytes) {
        if (!self)
            return;
        // Schedule entries keep their folders as text.
        const QString path = QFile::decodeName(bytes);
        hx::console(QStringLiteral("|CustomScanSettingsVC| addFolder: %1").arg(path));
        self->m_dataSource->addPath(path);
        self->refreshUI();
    });
}

void CustomScanSettingsVC::clickButtonRemove()
{
    m_dataSource->removeTicked();
    refreshUI();
}

void CustomScanSettingsVC::clickApply()
{
    // The button is disabled for an empty list, but the method is public and can be called
    // directly, so an empty list is refused here as well.
    if (m_dataSource->dataArray().isEmpty())
        return;
    Q_EMIT customScanSettingsApply(paths());
}

void CustomScanSettingsVC::clickClose()
{
    Q_EMIT customScanSettingsClose();
}
