#pragma once
// Where a laid-out document may be cut into the slices the pages show: between its lines, and before the blocks
// that ask for a new page. The lines are known by their tops and bottoms alone, so the program cuts the pages of a
// document that the worker process laid out from the lines it sent back, as the worker itself would.

#include <QByteArray>
#include <vector>

class QDataStream;

namespace richdoc {

class LineMap
{
public:
    struct Line
    {
        double top = 0, bottom = 0;
    };

    void clear();
    // The lines in any order (the cells of a table row stand side by side), the tops of the blocks that start a new
    // page and the height of the whole document.
    void set(std::vector<Line> lines, std::vector<double> pageBreaks, double height);

    double height() const { return m_height; }
    size_t size() const { return m_lines.size(); }
    const std::vector<Line>& lines() const { return m_lines; } // sorted by top
    const std::vector<double>& pageBreaks() const { return m_pageBreaks; } // ascending

    // Where the slice starting at from ends: the first page break in (from, limit], else limit when the rest of
    // the document fits, else the lowest line boundary in (from, limit] (limit when a line crosses every one).
    double breakBefore(double from, double limit) const;
    // Index of the first line whose bottom, or that of a line above it, lies beyond y.
    size_t firstReaching(double y) const;

    // The lines as the worker sends them and the program reads them back.
    friend QDataStream& operator<<(QDataStream& out, const LineMap& map);
    friend QDataStream& operator>>(QDataStream& in, LineMap& map);

private:
    std::vector<Line> m_lines;
    std::vector<double> m_reach; // m_reach[i]: the lowest bottom of lines 0 to i
    std::vector<double> m_pageBreaks;
    double m_height = 0;
};

} // namespace richdoc
