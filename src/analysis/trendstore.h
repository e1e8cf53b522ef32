#pragma once

#include "analysis/decimate.h"
#include "analysis/sample.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace phcom::analysis {

enum class Channel { Ph, Mv, Ad };

// One poll: time in ms from the start of the recording and the three measurements.
struct TrendPoint {
    std::uint32_t ms = 0;
    float ph = 0.0f;
    float mv = 0.0f;
    float ad = 0.0f;
};
static_assert(sizeof(TrendPoint) == 16);

float valueOf(const TrendPoint& point, Channel channel);

// Half-open range of point indices [first, last).
struct IndexRange {
    std::size_t first = 0;
    std::size_t last = 0;

    std::size_t size() const { return empty() ? 0 : last - first; }
    bool empty() const { return last <= first; }
    friend bool operator==(const IndexRange&, const IndexRange&) = default;
};

struct ChannelStats {
    double min = 0.0;
    double max = 0.0;
    double mean = 0.0;
    std::size_t count = 0;
};

// The measurements of a whole shift, appended in time order. Points live in fixed blocks of
// kBlockPoints, so appending never moves what is stored and the memory grows by one block at
// a time: 8 h at 50 ms (576,000 points) take about 9 MB.
//
// Where the readings stopped (the link went down, the port closed, cyclic reading stopped) is
// said by whoever knows it, with markGap(): the points split into segments there, and no line
// joins one segment to the next. A time rule (a pause longer than a few poll intervals) cannot
// tell a link that is down from a slow interval or a single read, so the store does not guess.
// A gap costs one index (8 bytes) in a table of its own; a point stays 16 bytes.
class TrendStore {
  public:
    static constexpr std::size_t kBlockPoints = 4096;

    // Appends a point. Refused (false, nothing stored) when its time is before the last one;
    // equal times are kept in the order appended.
    bool append(const TrendPoint& point);
    // The readings stopped after the last point: the next point appended starts a new segment.
    // Does nothing before the first point, or when the last point is followed by a gap already.
    void markGap();
    // Forgets every point and gap.
    void clear();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const TrendPoint& operator[](std::size_t i) const {
        return blocks_[i / kBlockPoints][i % kBlockPoints];
    }
    const TrendPoint& back() const { return (*this)[size_ - 1]; }

    // The points with fromMs <= ms <= toMs, found by binary search; empty when fromMs > toMs.
    IndexRange between(std::uint32_t fromMs, std::uint32_t toMs) const;
    IndexRange all() const { return {0, size_}; }

    // Whether point i is the first after a gap (never true of point 0).
    bool startsSegment(std::size_t i) const;
    // Gaps marked so far, a gap after the last point included.
    std::size_t gapCount() const { return gaps_.size(); }

    // Smallest, largest and mean value of the channel over the range; none for an empty one.
    std::optional<ChannelStats> stats(Channel channel, IndexRange range) const;

    // The channel over the range as samples with the time in seconds, for assessStability.
    std::vector<Sample> samples(Channel channel, IndexRange range) const;

    // The points of the range to draw across `columns` pixel columns (see decimateIndices),
    // times in seconds, cut into segments at the gaps; none for an empty range.
    Segments decimated(Channel channel, IndexRange range, int columns) const;

    // Heap bytes held: the blocks, the table of blocks and the table of gaps.
    std::size_t bytesUsed() const;

  private:
    std::size_t lowerBound(std::uint32_t ms) const;
    std::size_t upperBound(std::uint32_t ms) const;
    Sample sampleAt(Channel channel, std::size_t i) const;

    std::vector<std::unique_ptr<TrendPoint[]>> blocks_;
    std::size_t size_ = 0;
    std::vector<std::size_t> gaps_; // ascending: the points that start a segment after a gap
};

} // namespace phcom::analysis
