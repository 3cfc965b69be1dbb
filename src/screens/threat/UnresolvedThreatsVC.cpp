/*
 * Lists the stored unresolved threats and carries out Remove and Ignore on the chosen ones. Store
 * reads and deletions run on a worker through background::run(), and their results return through
 * mainQueue::async(), so widgets and flags are touched on the GUI thread alone. An action ends in
 * finish(), which calls load(); load() hands the fresh entries to showRows(), and that calls
 * refreshUI() to set the buttons. m_busy keeps a second action from starting, while m_loading and
 * m_loadAgain merge overlapping reads.
 */
#include "screens/threat/UnresolvedThreatsVC.h"

#include "ui_UnresolvedThreatsVC.h"

#include "engine/quarantine/ThreatFileActions.h"
#include "engine/quarantine/ThreatRecord.h"
#include "engine/quarantine/UnresolvedThreats.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Background.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "screens/threat/UnresolvedThreatsTableSource.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/tables/TableLook.h"
#include "uikit/window/LeaveButton.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSet>
#include <QShowEvent>

#include <algorithm>
#include <utility>

namespace {

// The failures named one by one; a long run says how many more.
constexpr qsizetype kShownFailures = 5;
QString text(const char* key)
{
    return LocalString::forKey(QString::fromLatin1(key));
}

// Runs on load()'s worker, so the check of what is still present does not hold up the GUI thread.
QList<QVariantMap> entriesNow()
{
    QList<QVariantMap> rows;
    for (const QVariant& entry : UnresolvedThreats::stillPresent())
        rows.append(entry.toMap());
    return rows;
}

} // namespace

// The order matters: setupUi() creates the widgets, and the source must be attached before the
// header calls that take a column index, because a header without a model has no sections.
UnresolvedThreatsVC::UnresolvedThreatsVC(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::UnresolvedThreatsVC>())
    , m_source(new UnresolvedThreatsTableSource(this))
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    QTableView* table = m_ui->threatsTableView;
    m_source->attach(table);
    TableLook::apply(table);
    QHeaderView* header = table->horizontalHeader();
    // The form without an index sets every column, so the exceptions for columns 3 and 0 have to
    // come after it.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    // A long path or threat name is elided rather than pushing the reason and the owner out of sight (the reasons are
    // longest in German).
    TableLook::limitColumnWidth(table, 1, 0.35);
    TableLook::limitColumnWidth(table, 2, 0.25);
    // Leaves 12 pixels beyond the font's height: a 17-pixel font gives a header at least 29 pixels
    // high.
    header->setMinimumHeight(header->fontMetrics().height() + 12);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 36);
    table->setTextElideMode(Qt::ElideMiddle);
    m_ui->resultLabel->hide();
    LeaveButton::mark(m_ui->backButton);
    UiHelpers::useBackButtonLook(m_ui->backButton);
    connect(m_ui->backButton, &QPushButton::clicked, this, &UnresolvedThreatsVC::clickBack);
    connect(m_ui->removeBoxButton, &BoxButton::clicked, this, &UnresolvedThreatsVC::clickRemove);
    connect(m_ui->ignoreBoxButton, &BoxButton::clicked, this, &UnresolvedThreatsVC::clickIgnore);
    connect(m_ui->selectAllBoxButton, &BoxButton::clicked, this, &UnresolvedThreatsVC::clickSelectAll);
    // Both signals lead to refreshUI() because targets() depends on the ticks and on the selected
    // row.
    connect(m_source, &TickedRowsTableModel::selectedID, this, &UnresolvedThreatsVC::refreshUI);
    connect(m_source, &TickedRowsTableModel::selectionUpdated, this, &UnresolvedThreatsVC::refreshUI);
    NotificationCenter::defaultCenter().addObserver(
        this, NotificationNames::kAvUnresolvedThreatsChanged, [this](const Notification&) { load(); });
    refreshUI();
}

// Defined here, where Ui::UnresolvedThreatsVC is complete, as the unique_ptr needs that to delete
// it. The observer's handler holds a bare this, so it must be removed before the object is gone.
UnresolvedThreatsVC::~UnresolvedThreatsVC()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void UnresolvedThreatsVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; only a show made by the application reads the store again.
    if (!event->spontaneous())
        load();
}

void UnresolvedThreatsVC::load()
{
    // Entries keep coming while another user makes files: one read at a time, and one more after it.
    if (m_loading) {
        // A flag is enough, not a counter: five changes during one read lead to a single further
        // read, which sees them all.
        m_loadAgain = true;
        return;
    }
    m_loading = true;
    // The worker only carries the QPointer along; it is tested on the GUI thread, where the screen
    // is destroyed, so the screen cannot vanish between the test and its use.
    background::run([screen = QPointer<UnresolvedThreatsVC>(this)]() {
        const QList<QVariantMap> rows = entriesNow();
        mainQueue::async([screen, rows]() {
            if (!screen)
                return;
            // Must be cleared before the load() below, which would otherwise only set m_loadAgain
            // again and return.
            screen->m_loading = false;
            screen->showRows(rows);
            // loaded() is held back while another read is due, so listeners hear of it once the
            // list has caught up.
            if (std::exchange(screen->m_loadAgain, false))
                screen->load();
            else
                Q_EMIT screen->loaded();
        });
    });
}

// Replaces the rows but keeps ticks and selection by matching paths, since row numbers shift when
// entries come or go. Everything to be kept is collected before setDataArray(); a path that is no
// longer listed loses its tick.
void UnresolvedThreatsVC::showRows(const QList<QVariantMap>& entries)
{
    QSet<QString> ticked;
    for (const QVariantMap& row : m_source->getSelected())
        ticked.insert(UnresolvedThreatsTableSource::rowID(row));
    const int selected = m_source->selectedRowIndex();
    const QString current = selected >= 0 && selected < m_source->dataArray().size()
        ? UnresolvedThreatsTableSource::rowID(m_source->dataArray().at(selected))
        : QString();
    QList<QVariantMap> rows = entries;
    int currentRow = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const QString id = UnresolvedThreatsTableSource::rowID(rows.at(i));
        // Written for every row, so the tick comes from this screen and not from whatever the
        // stored entry holds.
        rows[i].insert(QStringLiteral("SELECTED"), ticked.contains(id));
        if (id == current)
            currentRow = i;
    }
    // Focus is looked up before the rows are replaced, as that can move it. In the condition
    // below, the exchange stands first so that m_refocus is cleared even when another part would
    // already decide.
    const QWidget* focused = QApplication::focusWidget();
    // The keyboard stays in the list when the rows change under it, and after an answer (whose button was disabled
    // meanwhile) it comes back to the list, or to Back when nothing is left.
    const bool refocus = std::exchange(m_refocus, false) || m_ui->threatsTableView->hasFocus() || !focused
        || (m_ui->threatsTableView->isAncestorOf(focused));
    m_source->setDataArray(rows);
    if (currentRow >= 0)
        m_ui->threatsTableView->selectRow(currentRow);
    if (refocus && isVisible()) {
        QWidget* next = rows.isEmpty() ? static_cast<QWidget*>(m_ui->backButton) : m_ui->threatsTableView;
        next->setFocus(Qt::OtherFocusReason);
    }
    // While an action runs, its progress message stays. The other branch hides the label only if
    // it shows the "empty" text, so a list of failures survives a reload that still has rows.
    if (rows.isEmpty() && !m_busy)
        showMessage(text("Unresolved_empty"), false);
    else if (m_ui->resultLabel->text() == text("Unresolved_empty"))
        m_ui->resultLabel->hide();
    refreshUI();
}

// Ticks win over the selection: with rows 1 and 4 ticked and row 2 selected, the result is rows 1
// and 4. The selected row counts only without ticks, and the result is empty when there is
// neither.
QList<QVariantMap> UnresolvedThreatsVC::targets() const
{
    QList<QVariantMap> ticked = m_source->getSelected();
    const int selected = m_source->selectedRowIndex();
    if (ticked.isEmpty() && selected >= 0 && selected < m_source->dataArray().size())
        ticked.append(m_source->dataArray().at(selected));
    return ticked;
}

void UnresolvedThreatsVC::refreshUI()
{
    // One row of this user's is enough to enable Remove: two files of others and one own file give
    // true. With nothing chosen, any_of() yields false.
    const QList<QVariantMap> chosen = targets();
    // Another user's file is never deleted here; whether a folder lets this user delete is found out by trying.
    const bool removable = std::any_of(
        chosen.cbegin(), chosen.cend(), [](const QVariantMap& row) { return !UnresolvedThreats::isOthers(row); });
    m_ui->removeBoxButton->setEnabled(!m_busy && removable);
    m_ui->ignoreBoxButton->setEnabled(!m_busy && !chosen.isEmpty());
    const QList<QVariantMap>& rows = m_source->dataArray();
    // The test for an empty list is needed because 0 ticks of 0 rows would count as all ticked.
    const bool allTicked = !rows.isEmpty() && m_source->getSelected().size() == rows.size();
    m_ui->selectAllBoxButton->setEnabled(!m_busy && !rows.isEmpty());
    const QString title = text(allTicked ? "Deselect All" : "lb_SellectAll");
    m_ui->selectAllBoxButton->setTitleString(title);
    m_ui->selectAllBoxButton->setToolTip(title);
}

// Ticks everything unless everything is ticked already: 3 of 5 become 5, and 5 of 5 become 0.
void UnresolvedThreatsVC::clickSelectAll()
{
    const bool all = m_source->getSelected().size() != m_source->dataArray().size();
    m_source->setSelectionForAll(all);
    refreshUI();
}

// Tries each chosen row on the worker and sorts it into removed or failed, so one failure does not
// stop the rest. The rows are copied into the task, which therefore finishes its work even if the
// screen is closed meanwhile.
void UnresolvedThreatsVC::clickRemove()
{
    const QList<QVariantMap> chosen = targets();
    if (m_busy || chosen.isEmpty())
        return;
    m_busy = true;
    showMessage(text("Unresolved_working"), false);
    refreshUI();
    background::run([chosen, screen = QPointer<UnresolvedThreatsVC>(this)]() {
        QList<QVariantMap> removed;
        QList<Failure> failures;
        for (const QVariantMap& row : chosen) {
            // Only the file that was found, and only this user's (ThreatFileActions).
            const ThreatFileActions::Outcome outcome = ThreatFileActions::remove(row);
            if (outcome.ok()) {
                removed.append(row);
                continue;
            }
            hx::console(
                QStringLiteral("|UnresolvedThreatsVC| clickRemove: cannot remove file (%1)").arg(outcome.reason));
            QString why = ThreatRecord::failureText(ThreatFileActions::failedRecord(outcome));
            failures.append({ ThreatRecord::shownPath(row),
                why.isEmpty() ? LocalString::forKey(QStringLiteral("Threat_reason_Unknown")) : why });
        }
        // Only deleted files leave the store; failed ones stay listed. This comes before finish()
        // is queued, so that the load() there reads a store without them.
        UnresolvedThreats::resolve(removed);
        mainQueue::async([screen, failures]() {
            if (screen)
                screen->finish(failures);
        });
    });
}

// Touches no file: it records the path and drops the chosen entries from the store. The check for
// an empty list also covers chosen.last(), which needs at least one element.
void UnresolvedThreatsVC::clickIgnore()
{
    const QList<QVariantMap> chosen = targets();
    if (m_busy || chosen.isEmpty())
        return;
    // The files stay; active protection leaves the path alone as after the threat window's Ignore.
    AppStorageManager::sharedManager().setAntivirusLastIgnoredPath(
        chosen.last().value(ThreatRecord::FILE_PATH).toString());
    m_busy = true;
    refreshUI();
    background::run([chosen, screen = QPointer<UnresolvedThreatsVC>(this)]() {
        UnresolvedThreats::resolve(chosen);
        mainQueue::async([screen]() {
            if (screen)
                screen->finish({});
        });
    });
}

// Runs on the GUI thread after either action. m_busy is cleared before load(), so that the next
// showRows() can enable the buttons and show the "empty" text.
void UnresolvedThreatsVC::finish(const QList<Failure>& failures)
{
    m_busy = false;
    m_refocus = true;
    if (failures.isEmpty()) {
        m_ui->resultLabel->hide();
    } else {
        QStringList lines;
        // QList::first(n) requires n to be no larger than the list, hence the min(). Eight
        // failures give five lines and a last one that counts 3 more.
        for (const Failure& failure : failures.first(std::min(kShownFailures, failures.size())))
            lines << LocalString::forKey(QStringLiteral("Unresolved_failed")).arg(failure.path, failure.reason);
        if (failures.size() > kShownFailures)
            lines << text("Unresolved_more_failures").arg(failures.size() - kShownFailures);
        showMessage(lines.join(u'\n'), true);
    }
    load();
    Q_EMIT actionFinished();
}

void UnresolvedThreatsVC::showMessage(const QString& message, bool failure)
{
    UiHelpers::showActionMessage(m_ui->resultLabel, message, failure);
}

void UnresolvedThreatsVC::clickBack()
{
    if (m_delegate)
        m_delegate->hostedScreenClickBack(this);
}
