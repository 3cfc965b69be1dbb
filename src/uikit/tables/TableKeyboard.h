#pragma once

#include <QObject>

class QAbstractButton;
class QTableView;

// The keys a desktop user expects of a table: Tab and Shift+Tab leave it for the next and previous control, the
// arrows move between rows, and Space ticks the current row's box (or presses the row's one button, as the Edit of
// a row without a box). The controls inside cells take no focus of their own, so Tab never walks into them; a table
// reached with Tab or Shift+Tab with no row selected selects its current (or first) row, so the band shows where Space
// acts.
class TableKeyboard : public QObject
{
public:
    // Once per table; TableLook::apply does it.
    static void install(QTableView* table);
    // What Space presses in a row: its tick box, else its only button; null when it has neither (or it is hidden or
    // disabled).
    static QAbstractButton* rowControl(const QTableView* table, int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TableKeyboard(QTableView* table);
    // Cell controls are reached through Space, never through Tab.
    static void keepOutOfTabChain(QObject* cell);
    void selectCurrentRow();

    QTableView* m_table;
};
