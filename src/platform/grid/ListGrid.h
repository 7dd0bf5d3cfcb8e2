#pragma once
// The list grid of the program's lists and summaries. Cells are addressed by column and row; row 0 holds the
// column headers (shown as the header of the view) and rows 1.. are the data rows. A cell holds a text or an
// integer and a background colour that can be set and read back. Addressing a cell beyond the current row or
// column count raises vask::GridIndexError.
//
// With sorting on header click enabled, a click on a column header reorders the data rows, and cell addresses
// follow the displayed order. The cell-selection signal fires only for the user's own clicks and keys, never
// for changes the program makes.

#include <QColor>
#include <QTableView>
#include <QVariant>
#include <QVector>

namespace grid {

class ListGridModel;

class ListGrid : public QTableView
{
    Q_OBJECT
public:
    explicit ListGrid(QWidget* parent = nullptr);
    ~ListGrid() override;

    // Counts include the header row 0.
    int rowCount() const;
    void setRowCount(int rows);
    int colCount() const;
    void setColCount(int cols);
    // Leading columns drawn like headers (ProfGrid's fixed columns); they still hold cells.
    void setFixedCols(int cols);
    int fixedCols() const;

    // Cell values: text or integer. Reading an integer cell as text gives its decimal digits; reading a text
    // cell as an integer raises vask::ConversionError when it is no whole number.
    void setCell(int col, int row, const QVariant& value);
    QVariant cell(int col, int row) const;
    QString cellText(int col, int row) const;
    int cellInt(int col, int row) const;

    // Background colour; an invalid colour means the grid's default.
    void setCellColor(int col, int row, const QColor& color);
    QColor cellColor(int col, int row) const;
    void setRowColor(int row, const QColor& color);
    // Text colour of a cell; an invalid colour means the default.
    void setCellTextColor(int col, int row, const QColor& color);
    QColor cellTextColor(int col, int row) const;

    void setColWidth(int col, int width);
    int colWidth(int col) const;
    // Height of rows that hold one line; below the style's own minimum as well.
    void setDefaultRowHeight(int height);
    // Multi-line cells: each data row takes the default height and grows by the further lines that its longest
    // wrapped cell text needs, so that every line shows. Run again when the texts or column widths change.
    void fitRowsToText();

    void setSortOnHeaderClick(bool on);
    bool sortOnHeaderClick() const { return m_sortOnHeaderClick; }
    // Sorts the data rows by one column, as a header click does (texts without regard to case, integers by
    // value); ascending on the first click of a column, then alternating.
    void sortByColumn(int col, Qt::SortOrder order);
    // Puts the sort indicator on a column without sorting (the rows stay as they are); the next click on that
    // column sorts the other way.
    void setSortIndicator(int col, Qt::SortOrder order);

    // The data row last selected (0 when none); whole rows are selected.
    int selectedRow() const;
    // Selects a row as the program (fires no cell-selection signal).
    void selectRow(int row);

    // Rectangle of a cell in viewport coordinates, for tests that click like the user.
    QRect cellRect(int col, int row) const;

signals:
    // The user selected a cell (click or key).
    void cellSelected(int col, int row);
    // The user double clicked; row is the data row under the pointer, or 0 when it was not on a data row.
    void cellDoubleClicked(int col, int row);
    // A header click sorted the rows.
    void sorted(int col);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void checkIndex(int col, int row) const;
    void headerClicked(int section);

    ListGridModel* m_model;
    bool m_userAction = false;
    bool m_sortOnHeaderClick = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace grid
