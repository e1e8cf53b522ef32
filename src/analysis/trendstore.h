#pragma once

#include "analysis/decimate.h"
#include "analysis/sample.h"

#include <cstddef>
#include <cstdint>
#include <deque>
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

// The readings of one step of an older stretch of the trend, folded into one point: the time of
// the first and the last, how many, and each channel's smallest, largest and mean value (NaN
// where no reading of the step had the channel). Never spans a gap.
struct ReducedPoint {
    std::uint32_t firstMs = 0;
    std::uint32_t lastMs = 0;
    std::uint32_t count = 0;
    bool startsSegment = false; // the readings stopped before its first one
    float min[3] = {};
    float max[3] = {};
    float mean[3] = {};

    // The time it is drawn and searched at: halfway between its first and last reading.
    std::uint32_t ms() const { return firstMs + (lastMs - firstMs) / 2; }
};

// The measurements of a session, appended in time order, kept for as long as it runs in a
// bounded way: every point of the last `fullMs` (a day by default) as it came, and before
// that one reduced point (min, max, mean) per `stepMs` (10 s) of readings. Polling at 50 ms
// the day at full resolution takes about 27 MB, each further day about 0.4 MB.
//
// Full-resolution points live in fixed blocks of kBlockPoints, so appending never moves what
// is stored, and a block is given back once all of its points are reduced. Reduction goes by
// whole steps (aligned to multiples of stepMs from the origin), so a step is never half
// reduced.
//
// Indices run over the reduced points first, then the full-resolution ones; a reduced point
// reads as a point at its middle time with the means as values (operator[]), and its spread
// is at reduced(i). Indices shift down as points are reduced: take them afresh after an
// append.
//
// Where the readings stopped (the link went down, the port closed, cyclic reading stopped) is
// said by whoever knows it, with markGap(): the points split into segments there, and no line
// joins one segment to the next; a reduced point never spans a gap. A time rule (a pause
// longer than a few poll intervals) cannot tell a link that is down from a slow interval or a
// single read, so the store does not guess. A gap costs one entry (8 bytes) in a table of its
// own until it is reduced; a point stays 16 bytes.
class TrendStore {
  public:
    static constexpr std::size_t kBlockPoints = 4096;
    static constexpr std::uint32_t kFullResolutionMs = 24 * 3600 * 1000;
    static constexpr std::uint32_t kReducedStepMs = 10 * 1000;

    explicit TrendStore(std::uint32_t fullMs = kFullResolutionMs,
                        std::uint32_t stepMs = kReducedStepMs);

    // Appends a point. Refused (false, nothing stored) when its time is before the last one;
    // equal times are kept in the order appended. Reduces the points that have left the full
    // resolution window.
    bool append(const TrendPoint& point);
    // The readings stopped after the last point: the next point appended starts a new segment.
    // Does nothing before the first point, or when the last point is followed by a gap already.
    void markGap();
    // Forgets every point and gap.
    void clear();

    std::size_t size() const { return reduced_.size() + fullSize_; }
    bool empty() const { return size() == 0; }
    // Point i; a reduced one as its middle time and means.
    TrendPoint operator[](std::size_t i) const;
    TrendPoint back() const { return (*this)[size() - 1]; }

    // The reduced points come first: [0, reducedCount()).
    std::size_t reducedCount() const { return reduced_.size(); }
    bool isReduced(std::size_t i) const { return i < reduced_.size(); }
    const ReducedPoint& reduced(std::size_t i) const { return reduced_[i]; }

    // The points with fromMs <= ms <= toMs, found by binary search; empty when fromMs > toMs.
    IndexRange between(std::uint32_t fromMs, std::uint32_t toMs) const;
    IndexRange all() const { return {0, size()}; }

    // Whether point i is the first after a gap (never true of point 0).
    bool startsSegment(std::size_t i) const;
    // Gaps among the full-resolution points so far, a gap after the last point included.
    std::size_t gapCount() const { return gaps_.size(); }

    // Smallest, largest and mean value of the channel over the range, and the readings it
    // holds (a reduced point counts its readings, weighs its mean by them and gives its
    // smallest and largest); none for an empty range.
    std::optional<ChannelStats> stats(Channel channel, IndexRange range) const;

    // The channel over the range as samples with the time in seconds (a reduced point as its
    // mean), for assessStability.
    std::vector<Sample> samples(Channel channel, IndexRange range) const;

    // The points of the range to draw across `columns` pixel columns (see decimateIndices),
    // times in seconds, cut into segments at the gaps; none for an empty range. Reduced points
    // give their means: the line through them is the mean line, bands() their spread.
    Segments decimated(Channel channel, IndexRange range, int columns) const;

    // The spread of the reduced points of the range, as a band to fill between low and high
    // behind the mean line: at most one band point per pixel column (the columns as
    // decimated() cuts them), cut into segments at the gaps. Empty where the range holds no
    // reduced point.
    Bands bands(Channel channel, IndexRange range, int columns) const;

    // Heap bytes held: the blocks, the reduced points, and the tables of blocks and gaps.
    std::size_t bytesUsed() const;

  private:
    const TrendPoint& full(std::size_t k) const; // full-resolution point k, 0 the oldest kept
    std::size_t lowerBound(std::uint32_t ms) const;
    std::size_t upperBound(std::uint32_t ms) const;
    Sample sampleAt(Channel channel, std::size_t i) const;
    bool gapBefore(std::uint64_t sequence) const;
    void reduceBefore(std::uint32_t ms);

    std::uint32_t fullMs_;
    std::uint32_t stepMs_;
    std::deque<ReducedPoint> reduced_;
    std::deque<std::unique_ptr<TrendPoint[]>> blocks_;
    std::size_t head_ = 0;     // the oldest full-resolution point's place in blocks_.front()
    std::size_t fullSize_ = 0; // full-resolution points kept
    std::uint64_t reducedReadings_ = 0; // full-resolution points reduced so far
    // Ascending: the sequence numbers (counted over every point appended) of the points that
    // start a segment after a gap, those reduced already dropped.
    std::deque<std::uint64_t> gaps_;
};

} // namespace phcom::analysis
