#pragma once

#include "analysis/sample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

namespace phcom::analysis {

// At most this many points are kept for each pixel column (and each piece of a column that a
// gap cuts).
inline constexpr std::size_t kPointsPerColumn = 4;

// A series as it is drawn: runs of points, each a line of its own, with no line between one run
// and the next (the readings stopped there).
using Segments = std::vector<std::vector<Sample>>;

// Chooses the points of a series to draw across `columns` pixel columns. The time range from
// the first to the last point is cut into `columns` equal columns; each column keeps its first,
// smallest, largest and last point (a point kept once when it is several of these), so a spike
// of a single sample stays visible and the line still joins the columns where it did.
//
// startsSegment(i) is true where the readings stopped before point i (a gap): the column holding
// it is cut there as well, and each piece keeps its own four, so the first and last point of
// every segment are always kept and the gap shows where it was.
//
// timeOf(i) and valueOf(i) give point i of `count`; times must be ascending. Returns the
// indices kept, ascending: all of them when count <= kPointsPerColumn * columns, none when
// columns <= 0, else at most kPointsPerColumn * (columns + the gaps in the series).
template <class TimeOf, class ValueOf, class StartsSegment>
std::vector<std::size_t> decimateIndices(std::size_t count, int columns, TimeOf timeOf,
                                         ValueOf valueOf, StartsSegment startsSegment) {
    std::vector<std::size_t> kept;
    if (columns <= 0 || count == 0)
        return kept;
    const auto width = std::size_t(columns);
    if (count <= kPointsPerColumn * width) {
        kept.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            kept[i] = i;
        return kept;
    }
    kept.reserve(kPointsPerColumn * width);
    const double t0 = double(timeOf(0));
    const double range = double(timeOf(count - 1)) - t0;
    const double scale = range > 0.0 ? double(width) / range : 0.0;
    const auto columnOf = [&](std::size_t i) {
        return std::min(width - 1, std::size_t((double(timeOf(i)) - t0) * scale));
    };

    std::size_t begin = 0;
    while (begin < count) {
        const std::size_t column = columnOf(begin);
        std::size_t low = begin;
        std::size_t high = begin;
        std::size_t end = begin + 1;
        for (; end < count && columnOf(end) == column && !startsSegment(end); ++end) {
            if (valueOf(end) < valueOf(low))
                low = end;
            if (valueOf(end) > valueOf(high))
                high = end;
        }
        std::size_t picks[] = {begin, low, high, end - 1};
        std::sort(std::begin(picks), std::end(picks));
        kept.insert(kept.end(), std::begin(picks), std::unique(std::begin(picks), std::end(picks)));
        begin = end;
    }
    return kept;
}

// The same for a series without gaps.
template <class TimeOf, class ValueOf>
std::vector<std::size_t> decimateIndices(std::size_t count, int columns, TimeOf timeOf,
                                         ValueOf valueOf) {
    return decimateIndices(count, columns, timeOf, valueOf, [](std::size_t) { return false; });
}

// The points kept by decimateIndices, sampleOf(i) giving point i, cut into segments where
// startsSegment(i) says.
template <class SampleOf, class StartsSegment>
Segments segmentsOf(const std::vector<std::size_t>& kept, SampleOf sampleOf,
                    StartsSegment startsSegment) {
    Segments out;
    for (const std::size_t i : kept) {
        if (out.empty() || startsSegment(i))
            out.emplace_back();
        out.back().push_back(sampleOf(i));
    }
    return out;
}

// The spread of a stretch of points, as a band to fill between low and high behind the line:
// per pixel column the lowest low and the highest high, at the time of the column's first
// point.
struct BandPoint {
    double t = 0.0;
    double low = 0.0;
    double high = 0.0;
    friend bool operator==(const BandPoint&, const BandPoint&) = default;
};
using Bands = std::vector<std::vector<BandPoint>>;

// The band of points [from, to) of a series of `count` points drawn across `columns` pixel
// columns, the columns being those decimateIndices cuts for the whole series: at most one
// band point per column, cut into segments where startsSegment(i) says (and at `from`).
// secondsOf(i) gives point i's time, ascending; lowOf(i) and highOf(i) its spread; a point
// whose low is NaN (a channel it lacks) is left out. None when columns <= 0 or the stretch
// is empty.
template <class SecondsOf, class LowOf, class HighOf, class StartsSegment>
Bands bandsOf(std::size_t count, std::size_t from, std::size_t to, int columns, SecondsOf secondsOf,
              LowOf lowOf, HighOf highOf, StartsSegment startsSegment) {
    Bands out;
    to = std::min(to, count);
    if (columns <= 0 || from >= to)
        return out;
    const auto width = std::size_t(columns);
    const double t0 = double(secondsOf(0));
    const double range = double(secondsOf(count - 1)) - t0;
    const double scale = range > 0.0 ? double(width) / range : 0.0;
    std::size_t column = 0;
    bool cut = true;
    for (std::size_t i = from; i < to; ++i) {
        cut = cut || startsSegment(i);
        const double low = double(lowOf(i));
        if (std::isnan(low))
            continue;
        const double high = double(highOf(i));
        const double t = double(secondsOf(i));
        const std::size_t at = std::min(width - 1, std::size_t((t - t0) * scale));
        if (!cut && at == column) {
            BandPoint& b = out.back().back();
            b.low = std::min(b.low, low);
            b.high = std::max(b.high, high);
            continue;
        }
        if (cut)
            out.emplace_back();
        cut = false;
        column = at;
        out.back().push_back({t, low, high});
    }
    return out;
}

// The points of `points` chosen by decimateIndices.
std::vector<Sample> decimate(std::span<const Sample> points, int columns);

// The same, cut into segments wherever a point comes more than `maxGap` seconds after the one
// before it (the readings paused there).
Segments decimate(std::span<const Sample> points, int columns, double maxGap);

} // namespace phcom::analysis
