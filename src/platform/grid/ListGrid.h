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
#include <QHash>
#include <QTableView>
#include <QVariant>
#include <QVector>

namespace grid {

class ListGridModel;
class MeasuringDelegate;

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
    // Widens a column from its width to the widest of its data texts, but not beyond maxWidth (texts wider still
    // are elided as before); a column never gets narrower than width. For codes that the form's width cuts.
    void fitColumnToText(int col, int width, int maxWidth);
    // Height of rows that hold one line; below the style's own minimum as well.
    void setDefaultRowHeight(int height);
    // Multi-line cells: each data row takes the default height and grows by the further lines that its longest
    // wrapped cell text needs, so that every line shows. Run again when the texts or column widths change.
    void fitRowsToText();
    // Each row takes the height its cells need as the view itself measures them (the view's
    // resizeRowsToContents): at once when the grid is on the screen, else just before it is next shown, so that
    // a grid on a page the user has not opened costs nothing. Cells of the same text and width are measured once.
    void fitRowsToContents();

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

    // While one lives, the grid holds back the notice of each cell changed and sends one notice for all of them
    // when it ends (also when a fill stops half-way): a window filling thousands of cells has them drawn once.
    class Filling final
    {
    public:
        explicit Filling(ListGrid* grid);
        ~Filling();
        Filling(const Filling&) = delete;
        Filling& operator=(const Filling&) = delete;

    private:
        ListGridModel* m_model;
    };

signals:
    // The user selected a cell (click or key).
    void cellSelected(int col, int row);
    // The user double clicked; row is the data row under the pointer, or 0 when it was not on a data row.
    void cellDoubleClicked(int col, int row);
    // A header click sorted the rows.
    void sorted(int col);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void checkIndex(int col, int row) const;
    void headerClicked(int section);
    // Room the view leaves beside a cell's text, both sides together.
    int textMargins() const;
    int textWidth(const QString& text, const QFontMetrics& fm);
    int wrappedLines(const QString& text, int width, const QFontMetrics& fm);

    ListGridModel* m_model;
    MeasuringDelegate* m_delegate;
    bool m_fitContentsPending = false;
    bool m_userAction = false;
    bool m_sortOnHeaderClick = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // What fitRowsToText measured in the grid's font: a text is measured once, not at every fill.
    QHash<QString, int> m_textWidths;
    QHash<std::pair<QString, int>, int> m_wrappedLines;
};

} // namespace grid
