/*
 * Runs the screen that lists the stored allowed items and lets the user tick, delete and add them.
 * The table's data source holds the rows and their ticks, and refreshUI derives the button states
 * and the select-all title from it, also whenever the data source reports a changed selection.
 * After a show, a delete or an add the list is loaded again first and the buttons are refreshed
 * second, since they depend on the rows. Adding goes through a sheet that answers through the
 * delegate methods.
 */
#include "screens/allowed/AvAllowedVC.h"

#include "ui_AvAllowedVC.h"

#include "foundation/LocalString.h"
#include "screens/allowed/AvAllowedTableDataSource.h"
#include "screens/shared/PathChooser.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/tables/TableLook.h"
#include "uikit/window/LeaveButton.h"

#include <QHeaderView>
#include <QShowEvent>

namespace {

QString text(const char* key)
{
    return LocalString::forKey(QString::fromLatin1(key));
}

} // namespace

AvAllowedVC::AvAllowedVC(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::AvAllowedVC)
    , m_tableDataSource(new AvAllowedTableDataSource(this))
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    m_tableDataSource->attach(m_ui->allowedTableView);
    // Comes after attach, and so do the header calls below: setting the mode of a single section
    // needs the model's columns to exist.
    TableLook::apply(m_ui->allowedTableView);
    QHeaderView* header = m_ui->allowedTableView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The mode for all sections is set first, because it would overwrite the modes of columns 0
    // and 1 if it came later.
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setMinimumHeight(header->fontMetrics().height() + 12);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 36);

    connect(m_tableDataSource, &AvAllowedTableDataSource::selectionUpdated, this, &AvAllowedVC::refreshUI);
    connect(m_ui->backButton, &QPushButton::clicked, this, &AvAllowedVC::clickBack);
    LeaveButton::mark(m_ui->backButton);
    UiHelpers::useBackButtonLook(m_ui->backButton);
    connect(m_ui->addBoxButton, &BoxButton::clicked, this, &AvAllowedVC::clickAdd);
    connect(m_ui->selectAllBoxButton, &BoxButton::clicked, this, &AvAllowedVC::clickSelectAll);
    connect(m_ui->deleteBoxButton, &BoxButton::clicked, this, &AvAllowedVC::clickBtnDelete);
    m_ui->backButton->hide();
    refreshUI();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
AvAllowedVC::~AvAllowedVC() = default;

void AvAllowedVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored, so the list is not read again.
    if (event->spontaneous())
        return;
    // A page kept by its host (the dashboard's settings) shows the list as it is stored now, not as it was made.
    m_tableDataSource->loadData();
    refreshUI();
}

QList<AvAllowedItem> AvAllowedVC::getSelected() const
{
    return m_tableDataSource->getSelected();
}

void AvAllowedVC::refreshUI()
{
    const QList<AvAllowedItem>& items = m_tableDataSource->dataArray();
    const qsizetype ticked = getSelected().size();
    m_ui->deleteBoxButton->setEnabled(ticked > 0);
    m_ui->selectAllBoxButton->setEnabled(!items.isEmpty());
    // With 3 items, 3 ticks give "Deselect All" and 2 give "lb_SellectAll". The check for an empty
    // list is needed because 0 ticks of 0 items would also count as all ticked.
    const QString title = text(!items.isEmpty() && ticked == items.size() ? "Deselect All" : "lb_SellectAll");
    m_ui->selectAllBoxButton->setTitleString(title);
    m_ui->selectAllBoxButton->setToolTip(title);
}

void AvAllowedVC::setSelectionForAll(bool selected)
{
    m_tableDataSource->setSelectionForAll(selected);
}

void AvAllowedVC::clickSelectAll()
{
    // The button's title is the state here: it must equal the text refreshUI sets from the same
    // key, otherwise the click deselects.
    setSelectionForAll(m_ui->selectAllBoxButton->titleString() == text("lb_SellectAll"));
    refreshUI();
}

void AvAllowedVC::clickBtnDelete()
{
    QStringList ids;
    for (const AvAllowedItem& item : getSelected())
        ids << item.modelID;
    // One write for all of them; the scanner's cached list follows at once.
    if (!ids.isEmpty())
        AvAllowedItem::deleteModelsByIDs(ids);
    m_tableDataSource->loadData();
    refreshUI();
}

void AvAllowedVC::clickAdd()
{
    openPopupAdd();
}

void AvAllowedVC::openPopupAdd()
{
    // At most one add sheet is open at a time, so an earlier one is closed before the next is
    // made.
    closePopupAdd();
    auto* sheet = new AvAllowedAddVC(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setDelegate(this);
    if (m_chooserMaker)
        sheet->setPathChooser(m_chooserMaker());
    m_vcPopupAdd = sheet;
    sheet->open();
}

void AvAllowedVC::closePopupAdd()
{
    // The pointer is a QPointer, so it is already null if the sheet was closed and deleted by
    // other means.
    if (m_vcPopupAdd)
        m_vcPopupAdd->close();
    m_vcPopupAdd = nullptr;
}

void AvAllowedVC::avAllowedAddVCBack(AvAllowedAddVC*)
{
    closePopupAdd();
}

void AvAllowedVC::avAllowedAddVCClickOkWithAllowedItem(AvAllowedAddVC*, const AvAllowedItem& item)
{
    // WA_DeleteOnClose deletes through deleteLater, so the sheet that is calling still exists
    // until control returns to the event loop.
    closePopupAdd();
    item.saveModel();
    m_tableDataSource->loadData();
    refreshUI();
}

void AvAllowedVC::setDelegate(AvAllowedVCDelegate* delegate)
{
    m_delegate = delegate;
    // Either delegate is enough: clearing one keeps the button while the other is still set.
    m_ui->backButton->setVisible(m_delegate || m_hostedDelegate);
}

void AvAllowedVC::setHostedScreenDelegate(HostedScreenDelegate* delegate)
{
    m_hostedDelegate = delegate;
    m_ui->backButton->setVisible(m_delegate || m_hostedDelegate);
}

void AvAllowedVC::clickBack()
{
    // The screen's own delegate goes first; the hosted one hears of the click only when there is
    // no other, so one click is never reported twice.
    if (m_delegate)
        m_delegate->avAllowedVCClickBack(this);
    else if (m_hostedDelegate)
        m_hostedDelegate->hostedScreenClickBack(this);
}
