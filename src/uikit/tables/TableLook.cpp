/*
 * Gives tables their shared look through delegates, palette, style sheet and helper objects. apply
 * sets up the header, delegate, selection band and keyboard filter for the whole table; elideAtEnd
 * and limitColumnWidth adjust single columns. Delegates and column limits are children of the
 * table, so they live as long as it does and no caller has to keep them. A column limit measures
 * through the delegates, so the gap they add counts in its width.
 */
#include "uikit/tables/TableLook.h"

#include "uikit/Theme.h"
#include "uikit/tables/TableHeaderViewColored.h"
#include "uikit/tables/TableKeyboard.h"

#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <optional>

namespace TableLook {
namespace {

// Cells ask for some room beyond their text, so that columns sized to their contents keep a gap between texts.
class SpacedCellDelegate : public QStyledItemDelegate
{
public:
    explicit SpacedCellDelegate(QObject* parent, std::optional<Qt::TextElideMode> elide = std::nullopt)
        : QStyledItemDelegate(parent)
        , m_elide(elide)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A hint of 80 by 20 becomes 92 by 20; the height is untouched.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(kGap, 0);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Rows are what the user selects; the table's ring shows where the keyboard is.
        option->state &= ~QStyle::State_HasFocus;
        // Without a mode of its own the delegate keeps the one the view put into the option.
        if (m_elide)
            option->textElideMode = *m_elide;
    }

private:
    static constexpr int kGap = 12;
    std::optional<Qt::TextElideMode> m_elide;
};

// Keeps one column at its contents' width within a share of the table's width, as rows and the table's size change.
class ColumnLimit : public QObject
{
public:
    ColumnLimit(QTableView* table, int column, double maxShare)
        : QObject(table)
        , m_table(table)
        , m_column(column)
        , m_maxShare(maxShare)
    {
        // The width set in fit only holds in a mode where the header does not compute it itself.
        table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Interactive);
        table->viewport()->installEventFilter(this);
        // The model is taken once, here: one set on the table later would not be followed.
        if (QAbstractItemModel* model = table->model()) {
            for (const auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved })
                connect(model, signal, this, &ColumnLimit::fit);
            connect(model, &QAbstractItemModel::modelReset, this, &ColumnLimit::fit);
            connect(model, &QAbstractItemModel::dataChanged, this, &ColumnLimit::fit);
            connect(model, &QAbstractItemModel::layoutChanged, this, &ColumnLimit::fit);
        }
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        // Called through the base class because QTableView makes sizeHintForColumn protected.
        const QAbstractItemView* view = m_table;
        const int contents
            = qMax(view->sizeHintForColumn(m_column), m_table->horizontalHeader()->sectionSizeHint(m_column));
        // With a viewport 800 wide and a share of 0.4 the limit is 320: contents of 500 get 320,
        // contents of 150 keep 150.
        const int limit = int(m_table->viewport()->width() * m_maxShare);
        m_table->setColumnWidth(m_column, qMax(0, qMin(contents, limit)));
    }

    QPointer<QTableView> m_table;
    int m_column;
    double m_maxShare;
};

} // namespace

void useRowSelectionBand(QAbstractItemView* view)
{
    const auto band = Theme::color(QStringLiteral("TableRowSelectionBackground"));
    if (!band)
        return;
    QPalette palette = view->palette();
    // Both groups get the same band colour, so it does not change when the window becomes
    // inactive.
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Highlight, *band);
        palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Text));
    }
    view->setPalette(palette);
}

void apply(QTableView* table)
{
    TableHeaderViewColored::install(table);
    table->setItemDelegate(new SpacedCellDelegate(table));
    useRowSelectionBand(table);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    table->verticalHeader()->hide();
    table->setTextElideMode(Qt::ElideMiddle);
    TableKeyboard::install(table);
    const QString border = Theme::css(QStringLiteral("BorderTable"), QColor(0xe3, 0xe7, 0xee));
    const QString ring = Theme::css(QStringLiteral("FocusRing"), QColor(0x1f, 0x6f, 0xeb));
    // Appended, so rules already set on the table stay.
    table->setStyleSheet(table->styleSheet()
        + QStringLiteral("QTableView { border: 1px solid %1; } QTableView:focus { border: 2px solid %2; }")
              .arg(border, ring));
}

void elideAtEnd(QTableView* table, int column)
{
    // A column's delegate takes precedence over the table's, so this one has to add the gap too.
    table->setItemDelegateForColumn(column, new SpacedCellDelegate(table, Qt::ElideRight));
}

void limitColumnWidth(QTableView* table, int column, double maxShare)
{
    new ColumnLimit(table, column, maxShare);
}

} // namespace TableLook
