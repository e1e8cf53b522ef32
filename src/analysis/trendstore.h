#pragma once

#include "analysis/decimate.h"
#include "analysis/sample.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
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

// The readings of one span of an older stretch of the trend, folded: the time of the first and
// the last, how many, and each channel's smallest, largest and mean value (NaN where the
// readings lack the channel: a span never mixes readings with and without it). Never spans a
// gap.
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

// How the older readings are folded: every reading of the last `fullMs` as it came; the
// readings before that, up to `fineMs` before the newest, one span per `fineStepMs`; older
// ones one span per `coarseStepMs`. Spans are aligned to multiples of their step from the
// origin, and a coarse span is made of whole fine spans.
struct Folding {
    std::uint32_t fullMs = 3600 * 1000;
    std::uint32_t fineStepMs = 1000;
    std::uint32_t fineMs = 24 * 3600 * 1000;
    std::uint32_t coarseStepMs = 10 * 1000;
};

// The measurements of a session, appended in time order, kept for as long as it runs in a
// bounded way (see Folding): polling at 50 ms, the hour as it came takes 0.7 MB, the spans of
// a second of the rest of the day 2.6 MB, each further day 0.28 MB.
//
// A reading takes kPointBytes and a span kSpanBytes: values are kept as two-byte steps of the
// sensor's registers (pH in hundredths, mV and AD in whole units, kCountsPerUnit), as they
// come from it. Any other value is kept exactly as well, in a table of its own at
// kExactBytes a value.
//
// Readings and spans live in fixed blocks, so appending never moves what is stored, and a
// block is given back once all that it holds is folded. Folding goes by whole steps, so a
// span is never folded in two goes.
//
// Indices run over the coarse spans first, then the fine ones, then the readings kept as they
// came; a span reads as a point at its middle time with the means as values (operator[]), and
// its spread is at reduced(i). Indices shift down as readings are folded: take them afresh
// after an append.
//
// Where the readings stopped (the link went down, the port closed, cyclic reading stopped) is
// said by whoever knows it, with markGap(): the points split into segments there, and no line
// joins one segment to the next; a span never holds readings from both sides of a gap. A time
// rule (a pause longer than a few poll intervals) cannot tell a link that is down from a slow
// interval or a single read, so the store does not guess. A gap costs one entry (8 bytes) in a
// table of its own until it is folded, then a bit of its span.
class TrendStore {
  public:
    static constexpr std::size_t kBlockPoints = 4096;
    static constexpr std::size_t kBlockSpans = 1024;
    static constexpr double kCountsPerUnit[3] = {100.0, 1.0, 1.0};
    static constexpr std::size_t kPointBytes = 10;
    static constexpr std::size_t kSpanBytes = 32;
    static constexpr std::size_t kExactBytes = 64;
    // The most readings a span holds; more in one step make another span of the step.
    static constexpr std::uint32_t kMaxSpanCount = 0x7fff;

    explicit TrendStore(Folding folding = {});

    const Folding& folding() const { return folding_; }

    // Appends a point. Refused (false, nothing stored) when its time is before the last one;
    // equal times are kept in the order appended. Folds what has left the full resolution
    // window, and the fine spans that have left theirs.
    bool append(const TrendPoint& point);
    // The readings stopped after the last point: the next point appended starts a new segment.
    // Does nothing before the first point, or when the last point is followed by a gap already.
    void markGap();
    // Forgets every point and gap.
    void clear();

    std::size_t size() const { return reducedCount() + points_.rows.size(); }
    bool empty() const { return size() == 0; }
    // Point i; a span as its middle time and means.
    TrendPoint operator[](std::size_t i) const;
    TrendPoint back() const { return (*this)[size() - 1]; }

    // The spans come first: [0, reducedCount()), the coarse ones [0, coarseCount()).
    std::size_t reducedCount() const { return coarse_.rows.size() + fine_.rows.size(); }
    std::size_t coarseCount() const { return coarse_.rows.size(); }
    bool isReduced(std::size_t i) const { return i < reducedCount(); }
    ReducedPoint reduced(std::size_t i) const;

    // The points with fromMs <= ms <= toMs, found by binary search; empty when fromMs > toMs.
    IndexRange between(std::uint32_t fromMs, std::uint32_t toMs) const;
    IndexRange all() const { return {0, size()}; }

    // Whether point i is the first after a gap (never true of point 0).
    bool startsSegment(std::size_t i) const;
    // Gaps among the readings kept as they came, a gap after the last point included.
    std::size_t gapCount() const { return gaps_.size(); }

    // Smallest, largest and mean value of the channel over the range, and the readings it
    // holds (a span counts its readings, weighs its mean by them and gives its smallest and
    // largest); none for an empty range.
    std::optional<ChannelStats> stats(Channel channel, IndexRange range) const;

    // The channel over the range as samples with the time in seconds (a span as its mean),
    // for assessStability.
    std::vector<Sample> samples(Channel channel, IndexRange range) const;

    // The points of the range to draw across `columns` pixel columns (see decimateIndices),
    // times in seconds, cut into segments at the gaps; none for an empty range. Spans give
    // their means: the line through them is the mean line, bands() their spread.
    Segments decimated(Channel channel, IndexRange range, int columns) const;

    // The spread of the spans of the range, as a band to fill between low and high behind
    // the mean line: at most one band point per pixel column (the columns as decimated() cuts
    // them), cut into segments at the gaps. Empty where the range holds no span.
    Bands bands(Channel channel, IndexRange range, int columns) const;

    // Heap bytes held: the blocks and their tables, the exact values and the gaps.
    std::size_t bytesUsed() const;

  private:
    // Two-byte codes of a value: a whole number of steps, or one of these.
    static constexpr std::uint16_t kExact = 0xfffe;   // in the table of exact values
    static constexpr std::uint16_t kMissing = 0xffff; // NaN: the reading lacks the channel

    struct PointRow {
        std::uint16_t ms[2]; // low and high half
        std::uint16_t value[3];
    };
    struct SpanRow {
        std::uint32_t firstMs;
        std::uint16_t lengthMs;
        std::uint16_t count; // the top bit: starts a segment
        std::uint16_t min[3];
        std::uint16_t max[3];
        float mean[3];
    };

    // Rows in fixed blocks, first in first out; each row has a sequence number counted over
    // every row pushed.
    template <class Row, std::size_t N> class Queue {
      public:
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        const Row& operator[](std::size_t k) const {
            const std::size_t at = head_ + k;
            return blocks_[at / N][at % N];
        }
        std::uint64_t firstSequence() const { return popped_; }
        std::uint64_t nextSequence() const { return popped_ + size_; }
        void push(const Row& row);
        void pop();
        void clear();
        std::size_t bytesUsed() const;

      private:
        std::deque<std::unique_ptr<Row[]>> blocks_;
        std::size_t head_ = 0;
        std::size_t size_ = 0;
        std::uint64_t popped_ = 0;
    };

    // A queue with the values that have no two-byte code, by row sequence and slot.
    template <class Row, std::size_t N> struct Coded {
        Queue<Row, N> rows;
        std::map<std::uint64_t, float> exact;

        std::uint16_t encode(std::uint64_t sequence, int slot, int channel, float value);
        float decode(std::uint64_t sequence, int slot, int channel, std::uint16_t code) const;
        void pop();
        void clear();
        std::size_t bytesUsed() const;
    };
    using Spans = Coded<SpanRow, kBlockSpans>;

    TrendPoint point(std::size_t k) const; // reading k kept as it came, 0 the oldest
    static ReducedPoint span(const Spans& spans, std::size_t k);
    static void push(Spans& spans, const ReducedPoint& r);
    std::uint32_t msAt(std::size_t i) const;
    std::size_t lowerBound(std::uint32_t ms) const;
    std::size_t upperBound(std::uint32_t ms) const;
    Sample sampleAt(Channel channel, std::size_t i) const;
    bool gapBefore(std::uint64_t sequence) const;
    void foldPoints(std::uint32_t beforeMs);
    void foldSpans(std::uint32_t beforeMs);

    Folding folding_;
    Spans coarse_;
    Spans fine_;
    Coded<PointRow, kBlockPoints> points_;
    // Ascending: the sequence numbers of the readings that start a segment after a gap, those
    // folded already dropped.
    std::deque<std::uint64_t> gaps_;
};

} // namespace phcom::analysis
