#include "analysis/decimate.h"

namespace phcom::analysis {

std::vector<Sample> decimate(std::span<const Sample> points, int columns) {
    const auto kept = decimateIndices(
        points.size(), columns, [&](std::size_t i) { return points[i].t; },
        [&](std::size_t i) { return points[i].value; });
    std::vector<Sample> out;
    out.reserve(kept.size());
    for (const std::size_t i : kept)
        out.push_back(points[i]);
    return out;
}

} // namespace phcom::analysis
