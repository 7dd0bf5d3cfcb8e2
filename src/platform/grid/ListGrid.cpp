/*
 * Implements the grid as a QTableView over a private table model that stores every cell as a value
 * with a background and a text colour, header row 0 included. Grid row r is model row r - 1, and
 * row 0 reaches the view only through headerData. Each setter checks the address, writes the model
 * cell, then tells the model what changed. While a Filling lives, those notices are collected and
 * sent as one range when it ends. Sorting rewrites the model's rows in place and remaps the view's
 * persistent indexes. Mouse and key handlers raise m_userAction around the base handlers so that
 * currentChanged reports cellSelected only for the user's own input.
 */
#include "platform/grid/ListGrid.h"

#include "platform/Errors.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <limits>

namespace grid {

namespace {

// An invalid colour means the view's default; an invalid value shows as an empty cell.
struct Cell
{
    QVariant value;
    QColor background;
    QColor foreground;
};

// Only integer variant types count, so a string of digits stays text: it is left-aligned and sorts
// as text.
bool isInteger(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong;
}

} // namespace

// Rows of the model are the grid's data rows (grid row r = model row r - 1); grid row 0 is the header.
class ListGridModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // m_rows holds the header row as well. Example: 5 stored rows are 4 model rows; with none
        // stored, or only the header, there are 0.
        return parent.isValid() ? 0 : std::max(0, static_cast<int>(m_rows.size()) - 1);
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_cols; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The + 1 turns the model row back into a grid row before indexing m_rows.
        if (!index.isValid() || index.row() + 1 >= m_rows.size() || index.column() >= m_cols)
            return QVariant();
        const Cell& c = m_rows[index.row() + 1][index.column()];
        switch (role) {
        case Qt::DisplayRole:
            // Converted to a string, so integers show as their decimal digits.
            return c.value.isValid() ? QVariant(c.value.toString()) : QVariant();
        case Qt::BackgroundRole:
            if (c.background.isValid())
                return c.background;
            // Fixed columns get a fixed background only when the cell has no colour of its own.
            if (index.column() < m_fixedCols)
                return QColor(0xF0, 0xF0, 0xF0);
            return QVariant();
        case Qt::ForegroundRole:
            return c.foreground.isValid() ? QVariant(c.foreground) : QVariant();
        case Qt::TextAlignmentRole:
            return isInteger(c.value) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                      : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return QVariant();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only horizontal captions come from row 0; the vertical header gets nothing.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || m_rows.isEmpty() || section < 0
            || section >= m_cols)
            return QVariant();
        return m_rows[0][section].value.toString();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Selectable but not editable.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void setRowCount(int rows)
    {
        rows = std::max(rows, 0);
        const int old = static_cast<int>(m_rows.size());
        if (rows == old)
            return;
        if (rows > old) {
            const int firstModelRow = std::max(old - 1, 0);
            const int lastModelRow = rows - 2;
            // The header row is not a model row, so it is created without an insert notice. A
            // count of 1 stops there.
            if (old == 0) {
                m_rows.append(QVector<Cell>(m_cols));
                if (rows == 1)
                    return;
            }
            // Example: going from 3 rows to 5 inserts model rows 2..3. Going from 0 rows to 3 adds
            // the header first, then model rows 0..1.
            beginInsertRows(QModelIndex(), firstModelRow, lastModelRow);
            while (m_rows.size() < rows)
                m_rows.append(QVector<Cell>(m_cols));
            endInsertRows();
        } else {
            if (old > 1 && rows < old) {
                const int firstModelRow = std::max(rows - 1, 0);
                // Example: going from 5 rows to 2 removes model rows 1..3 and keeps 2 stored rows.
                // The header always survives this step.
                beginRemoveRows(QModelIndex(), firstModelRow, old - 2);
                m_rows.resize(std::max(rows, 1));
                endRemoveRows();
            }
            // A count of 0 drops the header too. When only the header existed there was no model
            // row, so no removal notice is sent.
            if (rows == 0)
                m_rows.clear();
        }
    }

    void setColCount(int cols)
    {
        cols = std::max(cols, 0);
        if (cols == m_cols)
            return;
        if (cols > m_cols) {
            beginInsertColumns(QModelIndex(), m_cols, cols - 1);
            // m_cols changes between begin and end, and every stored row, header included, is
            // resized so that each holds exactly m_cols cells.
            m_cols = cols;
            for (auto& row : m_rows)
                row.resize(cols);
            endInsertColumns();
        } else {
            beginRemoveColumns(QModelIndex(), cols, m_cols - 1);
            m_cols = cols;
            for (auto& row : m_rows)
                row.resize(cols);
            endRemoveColumns();
        }
    }

    // No bounds check here; ListGrid calls checkIndex first.
    Cell& cell(int col, int row) { return m_rows[row][col]; }
    const Cell& cell(int col, int row) const { return m_rows[row][col]; }
    int gridRows() const { return static_cast<int>(m_rows.size()); }

    void changed(int col, int row)
    {
        // While held, only the row is recorded. Otherwise row 0 maps to a header notice and other
        // rows to model row - 1.
        if (m_held > 0)
            holdBack(row);
        else if (row == 0)
            emit headerDataChanged(Qt::Horizontal, col, col);
        else
            emit dataChanged(index(row - 1, col), index(row - 1, col));
    }

    void changedRow(int row)
    {
        if (m_held > 0)
            holdBack(row);
        else if (row == 0)
            emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
        else
            emit dataChanged(index(row - 1, 0), index(row - 1, m_cols - 1));
    }

    // Fillings may nest; the counter makes only the outermost release send anything.
    void hold() { ++m_held; }

    // Sends one notice for the rows changed while the notices were held back, whole rows wide.
    void release()
    {
        if (--m_held > 0)
            return;
        const bool header = m_headerHeld;
        const int first = m_firstHeld;
        // Rows removed while held are cut off. Example: rows 3..9 held and the grid shrunk to 6
        // rows gives a last row of 5.
        const int last = std::min(m_lastHeld, gridRows() - 1);
        m_headerHeld = false;
        m_firstHeld = std::numeric_limits<int>::max();
        m_lastHeld = -1;
        // The held range is reset before this return, so the next hold starts empty even when
        // there are no columns to report.
        if (m_cols == 0)
            return;
        if (header)
            emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
        // Held grid rows map to model rows first - 1..last - 1. Example: rows 2..4 become model
        // rows 1..3. An empty or fully removed range sends nothing.
        if (first <= last)
            emit dataChanged(index(first - 1, 0), index(last - 1, m_cols - 1));
    }

    void sortRows(int col, Qt::SortOrder order)
    {
        // The header and at most one data row leave nothing to reorder.
        if (m_rows.size() <= 2)
            return;
        // The layout notice goes out before the persistent indexes are read, as the model protocol
        // requires.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        QVector<int> oldRowOf;
        // This copy keeps the unsorted values for the comparisons while m_rows is overwritten
        // below.
        QVector<QVector<Cell>> data(m_rows.begin() + 1, m_rows.end());
        QVector<int> order_(data.size());
        for (int i = 0; i < order_.size(); ++i)
            order_[i] = i;
        // Two integers compare by value; anything else compares as case-insensitive text. For
        // example, integer 10 against the text "9" compares "10" with "9", so 10 comes first.
        auto less = [&](int a, int b) {
            const QVariant& x = data[a][col].value;
            const QVariant& y = data[b][col].value;
            if (isInteger(x) && isInteger(y))
                return x.toLongLong() < y.toLongLong();
            return QString::compare(x.toString(), y.toString(), Qt::CaseInsensitive) < 0;
        };
        std::stable_sort(order_.begin(), order_.end(),
                         [&](int a, int b) { return order == Qt::AscendingOrder ? less(a, b) : less(b, a); });
        QVector<int> newRowOf(order_.size());
        for (int i = 0; i < order_.size(); ++i) {
            m_rows[i + 1] = data[order_[i]];
            // newRowOf maps an old model row to its new one. Example: order_ {2,0,1} gives
            // newRowOf {1,2,0}.
            newRowOf[order_[i]] = i;
        }
        QModelIndexList after;
        for (const QModelIndex& idx : before)
            after << index(newRowOf.value(idx.row(), idx.row()), idx.column());
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // Written directly by ListGrid::setFixedCols; it only changes the default background in
    // data().
    int m_fixedCols = 0;

private:
    void holdBack(int row)
    {
        if (row == 0) {
            m_headerHeld = true;
            return;
        }
        // The header is tracked apart from the data rows because it is reported through
        // headerDataChanged.
        m_firstHeld = std::min(m_firstHeld, row);
        m_lastHeld = std::max(m_lastHeld, row);
    }

    QVector<QVector<Cell>> m_rows;
    int m_cols = 0;
    int m_held = 0;
    bool m_headerHeld = false;
    // max and -1 mark an empty range, so first <= last fails until a data row is held.
    int m_firstHeld = std::numeric_limits<int>::max();
    int m_lastHeld = -1;
};

// The view's own delegate, which can keep what it measured for the length of one fitting of the rows: the
// cells of a grid differ only in their texts, so cells of the same text and width need the same size.
class MeasuringDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Outside a Pass every call measures afresh.
        if (!m_measuring)
            return QStyledItemDelegate::sizeHint(option, index);
        // Cells sharing text, width, a non-empty height and alignment share one measured size.
        const Key key {index.data(Qt::DisplayRole).toString(), option.rect.width(), option.rect.height() > 0,
                       index.data(Qt::TextAlignmentRole).toInt()};
        const auto known = m_sizes.constFind(key);
        if (known != m_sizes.constEnd())
            return *known;
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        m_sizes.insert(key, size);
        return size;
    }

    // Keeps the sizes measured while it lives.
    struct Pass
    {
        // The cache lives exactly as long as the Pass: the destructor turns measuring off and
        // discards the sizes, so nothing measured carries over into a later fitting.
        explicit Pass(MeasuringDelegate* delegate)
            : m_delegate(delegate)
        {
            m_delegate->m_measuring = true;
        }
        ~Pass()
        {
            m_delegate->m_measuring = false;
            m_delegate->m_sizes.clear();
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        MeasuringDelegate* m_delegate;
    };

private:
    struct Key
    {
        QString text;
        int width;
        bool sized;
        int alignment;
        bool operator==(const Key& other) const
        {
            return width == other.width && sized == other.sized && alignment == other.alignment && text == other.text;
        }
    };
    friend size_t qHash(const Key& key, size_t seed = 0)
    {
        return qHashMulti(seed, key.text, key.width, key.alignment);
    }

    bool m_measuring = false;
    mutable QHash<Key, QSize> m_sizes;
};

// The model and the delegate are children of the grid and are deleted with it.
ListGrid::ListGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new ListGridModel(this))
    , m_delegate(new MeasuringDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    // One whole row at a time, with no editing.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(17);
    horizontalHeader()->setHighlightSections(false);
    // Column widths are the ones set, however narrow (id columns are hidden that way).
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsClickable(true);
    setWordWrap(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &ListGrid::headerClicked);
    // Row 0 exists from the start so that captions can be set at once; the model still reports no
    // rows.
    m_model->setRowCount(1);
}

ListGrid::~ListGrid() = default;

int ListGrid::rowCount() const
{
    return m_model->gridRows();
}

void ListGrid::setRowCount(int rows)
{
    m_model->setRowCount(rows);
}

int ListGrid::colCount() const
{
    return m_model->columnCount();
}

void ListGrid::setColCount(int cols)
{
    m_model->setColCount(cols);
}

void ListGrid::setFixedCols(int cols)
{
    // No model notice is sent; the repaint makes the view ask for the backgrounds again.
    m_model->m_fixedCols = cols;
    viewport()->update();
}

int ListGrid::fixedCols() const
{
    return m_model->m_fixedCols;
}

void ListGrid::checkIndex(int col, int row) const
{
    // Every cell accessor goes through here, so an out-of-range address raises instead of indexing
    // m_rows.
    if (col < 0 || row < 0 || col >= colCount() || row >= rowCount())
        throw vask::GridIndexError(QStringLiteral("Grid index out of range (column %1, row %2)").arg(col).arg(row));
}

void ListGrid::setCell(int col, int row, const QVariant& value)
{
    checkIndex(col, row);
    m_model->cell(col, row).value = value;
    m_model->changed(col, row);
}

QVariant ListGrid::cell(int col, int row) const
{
    checkIndex(col, row);
    return m_model->cell(col, row).value;
}

QString ListGrid::cellText(int col, int row) const
{
    return cell(col, row).toString();
}

// Integer types convert directly; anything else is trimmed and parsed. Example: " 42 " gives 42,
// while "4.2" or an empty cell raises ConversionError.
int ListGrid::cellInt(int col, int row) const
{
    const QVariant v = cell(col, row);
    if (isInteger(v))
        return v.toInt();
    bool ok = false;
    const int value = v.toString().trimmed().toInt(&ok);
    if (!ok)
        throw vask::ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
    return value;
}

void ListGrid::setCellColor(int col, int row, const QColor& color)
{
    checkIndex(col, row);
    m_model->cell(col, row).background = color;
    m_model->changed(col, row);
}

QColor ListGrid::cellColor(int col, int row) const
{
    checkIndex(col, row);
    return m_model->cell(col, row).background;
}

void ListGrid::setRowColor(int row, const QColor& color)
{
    // Checks the row, and also fails when the grid has no columns.
    checkIndex(0, row);
    for (int c = 0; c < colCount(); ++c)
        m_model->cell(c, row).background = color;
    // One notice covers the whole row.
    m_model->changedRow(row);
}

void ListGrid::setCellTextColor(int col, int row, const QColor& color)
{
    checkIndex(col, row);
    m_model->cell(col, row).foreground = color;
    m_model->changed(col, row);
}

QColor ListGrid::cellTextColor(int col, int row) const
{
    checkIndex(col, row);
    return m_model->cell(col, row).foreground;
}

void ListGrid::setColWidth(int col, int width)
{
    if (col < 0 || col >= colCount())
        throw vask::GridIndexError(QStringLiteral("Grid index out of range (column %1)").arg(col));
    setColumnWidth(col, width);
}

int ListGrid::colWidth(int col) const
{
    return columnWidth(col);
}

void ListGrid::fitColumnToText(int col, int width, int maxWidth)
{
    if (col < 0 || col >= colCount())
        throw vask::GridIndexError(QStringLiteral("Grid index out of range (column %1)").arg(col));
    const QFontMetrics fm(font());
    const int margins = textMargins();
    int widest = 0;
    // Row 0 is skipped: captions never widen a column.
    for (int row = 1; row < rowCount(); ++row)
        widest = std::max(widest, textWidth(cellText(col, row), fm));
    // Example: widest text 80 and margins 6 give 87, capped at maxWidth and then raised to width.
    // When maxWidth is below width, width wins.
    setColumnWidth(col, std::max(width, std::min(maxWidth, widest + margins + 1)));
}

// The minimum is only ever lowered; a height above the current minimum leaves it as it is.
void ListGrid::setDefaultRowHeight(int height)
{
    // The header's own minimum comes from the style's font and would hold every row at 19 pixels or more.
    verticalHeader()->setMinimumSectionSize(std::min(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
}

void ListGrid::fitRowsToText()
{
    const int base = verticalHeader()->defaultSectionSize();
    const QFontMetrics fm(font());
    const int margins = textMargins();
    QVector<int> widths(colCount());
    for (int col = 0; col < colCount(); ++col)
        widths[col] = std::max(1, colWidth(col) - margins);
    for (int row = 1; row < rowCount(); ++row) {
        int lines = 1;
        for (int col = 0; col < colCount(); ++col) {
            const QString text = cellText(col, row);
            // Most cells fit on their line: measuring the wrapped text is the slow part.
            if (text.isEmpty() || (!text.contains(u'\n') && textWidth(text, fm) <= widths[col]))
                continue;
            // Only texts holding a newline or wider than their column are measured wrapped.
            lines = std::max(lines, wrappedLines(text, widths[col], fm));
        }
        // Example: base 17, 3 lines and a line spacing of 15 give 17 + 30 = 47.
        const int height = base + (lines - 1) * fm.lineSpacing();
        if (rowHeight(row - 1) != height) // the view counts data rows only
            setRowHeight(row - 1, height);
    }
}

void ListGrid::fitRowsToContents()
{
    if (!isVisible()) {
        // A hidden grid only notes the request; showEvent runs it.
        m_fitContentsPending = true;
        return;
    }
    m_fitContentsPending = false;
    // The Pass caches sizes while the view measures; its destructor clears them when this function
    // returns.
    const MeasuringDelegate::Pass pass(m_delegate);
    resizeRowsToContents();
}

void ListGrid::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    if (m_fitContentsPending)
        fitRowsToContents();
}

namespace {
// Past this many texts the measurements start afresh, so that a long-lived grid does not grow without end.
constexpr qsizetype kMeasuredTexts = 20000;
} // namespace

int ListGrid::textMargins() const
{
    // The item view leaves this much room on either side of a cell's text.
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
}

int ListGrid::textWidth(const QString& text, const QFontMetrics& fm)
{
    const auto known = m_textWidths.constFind(text);
    if (known != m_textWidths.constEnd())
        return *known;
    if (m_textWidths.size() >= kMeasuredTexts)
        m_textWidths.clear();
    const int width = fm.horizontalAdvance(text);
    m_textWidths.insert(text, width);
    return width;
}

int ListGrid::wrappedLines(const QString& text, int width, const QFontMetrics& fm)
{
    const std::pair<QString, int> key(text, width);
    const auto known = m_wrappedLines.constFind(key);
    if (known != m_wrappedLines.constEnd())
        return *known;
    if (m_wrappedLines.size() >= kMeasuredTexts)
        m_wrappedLines.clear();
    // The very tall rectangle keeps the height from being clipped. Example: font height 14, line
    // spacing 15 and a needed height of 44 give 1 + round(30 / 15) = 3 lines.
    const QRect needed = fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
    const int lines = 1 + qRound(double(needed.height() - fm.height()) / fm.lineSpacing());
    m_wrappedLines.insert(key, lines);
    return lines;
}

void ListGrid::setSortOnHeaderClick(bool on)
{
    m_sortOnHeaderClick = on;
    // Turning sorting off also hides the indicator.
    horizontalHeader()->setSortIndicatorShown(on);
}

void ListGrid::sortByColumn(int col, Qt::SortOrder order)
{
    // An out-of-range column is ignored rather than raising, unlike cell access.
    if (col < 0 || col >= colCount())
        return;
    m_model->sortRows(col, order);
    // The stored column and order decide which way the next header click sorts.
    m_sortColumn = col;
    m_sortOrder = order;
    horizontalHeader()->setSortIndicator(col, order);
}

void ListGrid::setSortIndicator(int col, Qt::SortOrder order)
{
    m_sortColumn = col;
    m_sortOrder = order;
    horizontalHeader()->setSortIndicator(col, order);
}

void ListGrid::headerClicked(int section)
{
    if (!m_sortOnHeaderClick)
        return;
    // Example: column 2 sorted ascending and then clicked again sorts descending; a click on any
    // other column sorts it ascending.
    const Qt::SortOrder order
        = section == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortByColumn(section, order);
    // Only header clicks emit sorted; direct calls to sortByColumn do not.
    emit sorted(section);
}

int ListGrid::selectedRow() const
{
    const QModelIndex current = currentIndex();
    // Based on the current index, plus 1 for the header row.
    return current.isValid() ? current.row() + 1 : 0;
}

void ListGrid::selectRow(int row)
{
    // Row 0 passes the check and clears the selection.
    checkIndex(0, row);
    if (row == 0) {
        clearSelection();
        setCurrentIndex(QModelIndex());
        return;
    }
    const bool previous = m_userAction;
    // The flag is restored rather than reset, so a call made inside a user event handler leaves
    // that handler's state intact.
    m_userAction = false;
    QTableView::selectRow(row - 1);
    m_userAction = previous;
}

ListGrid::Filling::Filling(ListGrid* grid)
    : m_model(grid->m_model)
{
    // The hold is tied to the object's lifetime, so an exception that unwinds a fill still sends
    // the collected notice.
    m_model->hold();
}

ListGrid::Filling::~Filling()
{
    m_model->release();
}

QRect ListGrid::cellRect(int col, int row) const
{
    checkIndex(col, row);
    if (row == 0) {
        const int x = horizontalHeader()->sectionViewportPosition(col);
        // The header lies above the viewport, hence the negative y.
        return QRect(x, -horizontalHeader()->height(), columnWidth(col), horizontalHeader()->height());
    }
    return visualRect(m_model->index(row - 1, col));
}

void ListGrid::mousePressEvent(QMouseEvent* event)
{
    // Raising the flag around the base handler lets currentChanged, called from within it, know
    // the change came from the user.
    m_userAction = true;
    QTableView::mousePressEvent(event);
    m_userAction = false;
}

void ListGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The index is taken before the base handler runs. Off the cells, the signal carries column 0
    // and row 0.
    const QModelIndex index = indexAt(event->position().toPoint());
    m_userAction = true;
    QTableView::mouseDoubleClickEvent(event);
    m_userAction = false;
    emit cellDoubleClicked(index.isValid() ? index.column() : 0, index.isValid() ? index.row() + 1 : 0);
}

void ListGrid::keyPressEvent(QKeyEvent* event)
{
    m_userAction = true;
    QTableView::keyPressEvent(event);
    m_userAction = false;
}

void ListGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // The header row is drawn in the grid's font. A font set after the columns does not reach the header by
    // itself (Qt 6.4), so the grid hands it on.
    if (event->type() == QEvent::FontChange)
        horizontalHeader()->setFont(font());
    // Texts measured in another font or style are measured again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Cached widths and line counts depend on the font and style.
        m_textWidths.clear();
        m_wrappedLines.clear();
    }
}

void ListGrid::focusInEvent(QFocusEvent* event)
{
    // Taking the focus picks no cell: the view would make the first cell current and draw it like a selection,
    // a pick that no cell-selection event ever reported. The user's first click or key makes the first one.
    const bool hadCurrent = currentIndex().isValid();
    QTableView::focusInEvent(event);
    // Only a current index the base handler just made is cleared; one chosen earlier is kept.
    if (!hadCurrent && currentIndex().isValid())
        selectionModel()->clearCurrentIndex();
}

void ListGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The model row is reported as a grid row, 1 higher.
    if (m_userAction && current.isValid())
        emit cellSelected(current.column(), current.row() + 1);
}

} // namespace grid
