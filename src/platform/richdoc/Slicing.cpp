#include "platform/richdoc/Slicing.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>

namespace richdoc {

void LineMap::clear()
{
    m_lines = {};
    m_reach = {};
    m_pageBreaks = {};
    m_height = 0;
}

void LineMap::set(std::vector<Line> lines, std::vector<double> pageBreaks, double height)
{
    m_lines = std::move(lines);
    m_pageBreaks = std::move(pageBreaks);
    m_height = height;
    std::stable_sort(m_lines.begin(), m_lines.end(), [](const Line& a, const Line& b) { return a.top < b.top; });
    m_lines.shrink_to_fit();
    m_reach.clear();
    m_reach.reserve(m_lines.size());
    double reach = 0;
    for (const Line& l : m_lines)
        m_reach.push_back(reach = std::max(reach, l.bottom));
    std::sort(m_pageBreaks.begin(), m_pageBreaks.end());
}

size_t LineMap::firstReaching(double y) const
{
    return size_t(std::upper_bound(m_reach.begin(), m_reach.end(), y) - m_reach.begin());
}

double LineMap::breakBefore(double from, double limit) const
{
    const auto forced = std::upper_bound(m_pageBreaks.begin(), m_pageBreaks.end(), from + 0.01);
    if (forced != m_pageBreaks.end() && *forced <= limit + 0.01)
        return *forced;
    if (limit >= m_height - 0.01)
        return limit;
    // A line crosses y when it starts above y and ends below it. Of the lines reaching below y, the first (in the
    // order of their tops) starts highest: when it starts above y, the break moves up to its top, and again.
    double y = limit;
    while (true) {
        const size_t i = firstReaching(y + 0.01);
        if (i >= m_lines.size() || !(m_lines[i].top < y - 0.01))
            break;
        y = m_lines[i].top;
    }
    return y > from + 0.01 ? y : limit;
}

QDataStream& operator<<(QDataStream& out, const LineMap& map)
{
    out << map.m_height << quint64(map.m_lines.size());
    out.writeRawData(reinterpret_cast<const char*>(map.m_lines.data()), int(map.m_lines.size() * sizeof(LineMap::Line)));
    out << quint64(map.m_pageBreaks.size());
    out.writeRawData(reinterpret_cast<const char*>(map.m_pageBreaks.data()), int(map.m_pageBreaks.size() * sizeof(double)));
    return out;
}

QDataStream& operator>>(QDataStream& in, LineMap& map)
{
    double height = 0;
    quint64 count = 0;
    in >> height >> count;
    // A count no stream of this size can hold is a damaged message.
    const auto fits = [&](quint64 n, size_t each) {
        return in.device() && n <= quint64(in.device()->bytesAvailable()) / each;
    };
    if (in.status() != QDataStream::Ok || !fits(count, sizeof(LineMap::Line))) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    std::vector<LineMap::Line> lines(count);
    in.readRawData(reinterpret_cast<char*>(lines.data()), int(count * sizeof(LineMap::Line)));
    quint64 breaks = 0;
    in >> breaks;
    if (in.status() != QDataStream::Ok || !fits(breaks, sizeof(double))) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    std::vector<double> pageBreaks(breaks);
    in.readRawData(reinterpret_cast<char*>(pageBreaks.data()), int(breaks * sizeof(double)));
    // Sent sorted: set() keeps their order.
    map.set(std::move(lines), std::move(pageBreaks), height);
    return in;
}

} // namespace richdoc
