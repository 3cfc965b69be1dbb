#pragma once

#include "engine/history/AvHistoryItem.h"
#include "uikit/tables/TickedItemsTableModel.h"

// The scan runs of the history as a table: start, duration, kind of scan, how it was started, how it ended (a run
// that did not complete stands out in its row), threats found and cleaned, definitions version. Rows are identified by
// the run's modelID. Ticks (uiSelected) live only in these items; they are not stored from here.
class AvHistoryTableSource : public TickedItemsTableModel<AvHistoryItem>
{
    Q_OBJECT

public:
    // Shown while a run has not reported a value yet; the same in every language.
    static QString inProgressText();
    // Whether the run is still going: stored as running, or (runs stored before that was kept) without a duration.
    static bool isRunning(const AvHistoryItem& item);
    // How the run ended, in one word ("Complete", "Stopped", "Incomplete", "Interrupted", "Failed"), or the in
    // progress text.
    static QString outcomeShortText(const AvHistoryItem& item);

    // Loads the list from the history store.
    explicit AvHistoryTableSource(QObject* parent = nullptr);

    // Reads the list from the store again; ticks of runs still listed are kept.
    void reloadData();

protected:
    QString textAt(int row, const QString& column) const override;
    QVariant cellData(int row, const QString& column, int role) const override;
    QString headerText(const QString& column) const override;
};
