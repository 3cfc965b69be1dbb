#pragma once

#include <QHeaderView>

class QTableView;

// The table header of the screens: each column's header cell is a gradient from white to "TableHeaderBackground"
// with a "Border2" line along its lower edge and at its left, and never shows a pressed look. Texts, fonts, colours
// and alignments come from the model's header data as usual.
class TableHeaderViewColored : public QHeaderView
{
    Q_OBJECT

public:
    explicit TableHeaderViewColored(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    // Gives the table this header in place of its horizontal one, keeping the old header's sizes, resize modes,
    // alignment, height and visibility. Call it once the table has its model.
    static TableHeaderViewColored* install(QTableView* table);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    // At least as large as paintSection needs for the whole title: a full line of the header's font (descenders
    // included) inside the text insets, above the border line.
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    QFont titleFont(int logicalIndex) const;
};
