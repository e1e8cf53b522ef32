/*
 * Thins a time series to suit a column count and splits it where time gaps are too long, using one
 * gap test for both steps.
 */
#include "analysis/decimate.h"

#include <limits>

namespace phcom::analysis {

std::vector<Sample> decimate(std::span<const Sample> points, int columns) {
    // No difference exceeds infinity, so no sample starts a new segment.
    Segments whole = decimate(points, columns, std::numeric_limits<double>::infinity());
    return whole.empty() ? std::vector<Sample>{} : std::move(whole.front());
}

Segments decimate(std::span<const Sample> points, int columns, double maxGap) {
    // Compares neighbours in the full input, so dropped samples don't count as gaps; with maxGap
    // 5, times 10 and 15 stay together, 10 and 16 split.
    const auto startsSegment = [&](std::size_t i) {
        return i > 0 && points[i].t - points[i - 1].t > maxGap;
    };
    const auto kept = decimateIndices(
        points.size(), columns, [&](std::size_t i) { return points[i].t; },
        [&](std::size_t i) { return points[i].value; }, startsSegment);
    return segmentsOf(
        kept, [&](std::size_t i) { return points[i]; }, startsSegment);
}

} // namespace phcom::analysis
