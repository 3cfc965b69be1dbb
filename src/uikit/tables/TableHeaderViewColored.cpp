/*
 * Paints a table's header sections without the base class's drawing, measures them to match, and
 * swaps such a header into an existing table. install copies the old header's settings, hands the
 * new header to the table and then restores what depends on sections. After that
 * sectionSizeFromContents proposes sizes and paintSection draws into the resulting rectangles.
 * Both rely on the same inset constants and on titleFont, so a change to spacing or font on one
 * side must be matched on the other.
 */
#include "uikit/tables/TableHeaderViewColored.h"

#include "uikit/Theme.h"

#include <QLinearGradient>
#include <QtMath>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTableView>

namespace {

// The title's distance from the section's edges; the bottom one includes the border line.
constexpr int kTextInsetX = 6;
constexpr int kTextInsetTop = 2;
constexpr int kTextInsetBottom = 3;
constexpr int kSortArrowWidth = 14;

} // namespace

TableHeaderViewColored::TableHeaderViewColored(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

TableHeaderViewColored* TableHeaderViewColored::install(QTableView* table)
{
    QHeaderView* old = table->horizontalHeader();
    if (auto* installed = qobject_cast<TableHeaderViewColored*>(old))
        return installed;
    auto* header = new TableHeaderViewColored(Qt::Horizontal, table);
    header->setObjectName(old->objectName());
    header->setMinimumSectionSize(old->minimumSectionSize());
    header->setDefaultSectionSize(old->defaultSectionSize());
    header->setSectionsClickable(old->sectionsClickable());
    header->setSortIndicatorShown(old->isSortIndicatorShown());
    header->setSortIndicator(old->sortIndicatorSection(), old->sortIndicatorOrder());
    // Equal minimum and maximum heights are how a fixed height shows: 28 and 28 give a fixed 28,
    // while an unconstrained header keeps its own height.
    if (old->minimumHeight() == old->maximumHeight() && old->minimumHeight() > 0)
        header->setFixedHeight(old->minimumHeight());
    header->setStyleSheet(old->styleSheet());
    // isHidden reports an explicit hide; isVisible would also be false for a table that is not on
    // screen yet.
    const bool visible = !old->isHidden();
    const bool stretchLast = old->stretchLastSection();
    // Read before setHorizontalHeader, which ends the old header's life, and applied after it,
    // when the new header has the table's model and so has sections to set.
    QList<QPair<int, QHeaderView::ResizeMode>> modes;
    for (int section = 0; section < old->count(); ++section)
        modes.append({ old->sectionSize(section), old->sectionResizeMode(section) });
    table->setHorizontalHeader(header); // the table deletes the old header
    for (int section = 0; section < modes.size() && section < header->count(); ++section) {
        header->setSectionResizeMode(section, modes[section].second);
        // Stretch and ResizeToContents sections get their width from the header itself, so a
        // stored width matters only for the other two modes.
        if (modes[section].second == QHeaderView::Interactive || modes[section].second == QHeaderView::Fixed)
            header->resizeSection(section, modes[section].first);
    }
    header->setStretchLastSection(stretchLast);
    header->setVisible(visible);
    return header;
}

void TableHeaderViewColored::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    const QRect face = rect.adjusted(0, 0, 0, -1);
    QLinearGradient gradient(face.topLeft(), face.bottomLeft());
    gradient.setColorAt(0.0, Qt::white);
    gradient.setColorAt(1.0, Theme::color(QStringLiteral("TableHeaderBackground")).value_or(QColor(Qt::white)));
    painter->fillRect(face, gradient);

    QAbstractItemModel* source = model();
    const QVariant foreground
        = source ? source->headerData(logicalIndex, orientation(), Qt::ForegroundRole) : QVariant();
    const QVariant alignment
        = source ? source->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole) : QVariant();
    const QString title
        = source ? source->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    painter->setFont(titleFont(logicalIndex));
    painter->setPen(foreground.isValid() ? foreground.value<QBrush>().color() : palette().color(QPalette::WindowText));
    // The face already lacks the border row, so one is taken off the bottom inset: in a section 24
    // high the text gets rows 2 to 20, 19 in all.
    QRect textArea = face.adjusted(kTextInsetX, kTextInsetTop, -kTextInsetX, -(kTextInsetBottom - 1));
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
        QStyleOptionHeader arrow;
        arrow.initFrom(this);
        // With the text area's right edge at 93, the arrow covers 83 to 92 and the title then ends
        // at 79, leaving a small gap between them.
        arrow.rect = QRect(textArea.right() - 10, textArea.top(), 10, textArea.height());
        arrow.sortIndicator
            = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
        textArea.setRight(textArea.right() - kSortArrowWidth);
    }
    const Qt::Alignment align = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : defaultAlignment();
    painter->drawText(textArea, int(align), painter->fontMetrics().elidedText(title, Qt::ElideRight, textArea.width()));

    if (const auto border = Theme::color(QStringLiteral("Border2"))) {
        painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), *border);
        painter->fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), *border);
    }
    painter->restore();
}

QSize TableHeaderViewColored::sectionSizeFromContents(int logicalIndex) const
{
    // The base class honours the model's size hint; the result here may only grow from it.
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    const QFontMetricsF metrics(titleFont(logicalIndex));
    const QString title = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    // Rounded up, with a pixel to spare: elision measures the title with its fractional width.
    int width = qCeil(metrics.horizontalAdvance(title)) + 1 + 2 * kTextInsetX;
    // Reserves what paintSection takes for the arrow: a title 40.3 wide needs 41 + 1 + 12 = 54,
    // and 68 in the sorted section.
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
        width += kSortArrowWidth;
    size.setWidth(qMax(size.width(), width));
    size.setHeight(qMax(size.height(), qCeil(metrics.height()) + kTextInsetTop + kTextInsetBottom + 2));
    return size;
}

QFont TableHeaderViewColored::titleFont(int logicalIndex) const
{
    const QVariant font = model() ? model()->headerData(logicalIndex, orientation(), Qt::FontRole) : QVariant();
    return font.isValid() ? font.value<QFont>() : this->font();
}
