/*
 * Keeps a growing recording in bounded detail and answers range, statistics and drawing queries on
 * it. append() codes a reading into the points_ queue, then moves on what has aged out of each
 * window: readings into fine spans, fine spans into coarse ones, both through foldWhile. An index
 * runs over coarse_, fine_ and points_ in that order, which is also time order, and the binary
 * searches depend on it. Rows also have a sequence number that does not shift when older rows
 * leave; exact values and gaps are filed under it.
 */
#include "analysis/trendstore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace phcom::analysis {

float valueOf(const TrendPoint& point, Channel channel) {
    switch (channel) {
    case Channel::Ph:
        return point.ph;
    case Channel::Mv:
        return point.mv;
    case Channel::Ad:
        return point.ad;
    }
    return 0.0f;
}

namespace {

// The first index in [0, n) for which `before` is false, `before` being true for a prefix.
template <class Before> std::size_t firstNotBefore(std::size_t n, Before before) {
    std::size_t low = 0;
    std::size_t high = n;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (before(mid))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Readings or spans being folded into one span.
struct Fold {
    ReducedPoint r;
    double sum[3] = {};

    // Sums are rebuilt as mean times count, so a span weighs by its readings: 20 at 7.00 and 10 at
    // 7.10 give 211 / 30, about 7.03.
    explicit Fold(const ReducedPoint& first) : r(first) {
        for (int c = 0; c < 3; ++c)
            sum[c] = double(first.mean[c]) * first.count;
    }
    // Whether `next` may join: the same step, no gap before it, the same channels, and room.
    bool takes(const ReducedPoint& next, std::uint32_t stepMs) const {
        // Steps are compared by number: with stepMs 1000, firstMs 1999 is in step 1 and 2000 in
        // step 2. Only the first item of a span can carry startsSegment, as a later one with it is
        // refused here.
        if (next.startsSegment || next.firstMs / stepMs != r.firstMs / stepMs ||
            r.count + next.count > TrendStore::kMaxSpanCount)
            return false;
        for (int c = 0; c < 3; ++c) {
            // A NaN minimum marks a missing channel; adding one to a channel that has values would
            // make its sum, and so its mean, NaN.
            if (std::isnan(next.min[c]) != std::isnan(r.min[c]))
                return false;
        }
        return true;
    }
    void add(const ReducedPoint& next) {
        for (int c = 0; c < 3; ++c) {
            r.min[c] = std::min(r.min[c], next.min[c]);
            r.max[c] = std::max(r.max[c], next.max[c]);
            sum[c] += double(next.mean[c]) * next.count;
        }
        r.lastMs = next.lastMs;
        r.count += next.count;
    }
    ReducedPoint done() const {
        ReducedPoint out = r;
        for (int c = 0; c < 3; ++c)
            out.mean[c] = std::isnan(r.min[c]) ? r.min[c] : float(sum[c] / double(r.count));
        return out;
    }
};

// Folds the oldest items while they start before `beforeMs`, one span per step, handing each
// span made to `emit`: `front()` gives the oldest item as a span (none when there is none),
// `pop()` drops it.
template <class Front, class Pop, class Emit>
void foldWhile(std::uint32_t beforeMs, std::uint32_t stepMs, Front front, Pop pop, Emit emit) {
    std::optional<Fold> open;
    for (std::optional<ReducedPoint> next = front(); next && next->firstMs < beforeMs;
         next = front()) {
        if (open && open->takes(*next, stepMs)) {
            open->add(*next);
        } else {
            if (open)
                emit(open->done());
            open.emplace(*next);
        }
        pop();
    }
    // The last span is closed at once: beforeMs is a multiple of the step, so no later item can
    // belong to it.
    if (open)
        emit(open->done());
}

} // namespace

template <class Row, std::size_t N> void TrendStore::Queue<Row, N>::push(const Row& row) {
    // Counted from the start of the first block, whose first head_ rows are already popped. A
    // block is added only when this lands just past the last one.
    const std::size_t at = head_ + size_;
    if (at == blocks_.size() * N)
        blocks_.push_back(std::make_unique_for_overwrite<Row[]>(N));
    blocks_[at / N][at % N] = row;
    ++size_;
}

template <class Row, std::size_t N> void TrendStore::Queue<Row, N>::pop() {
    --size_;
    ++popped_;
    // Only a block popped to its end is freed; popped_ goes on counting, so the sequence numbers
    // of the remaining rows hold. The queue must not be empty on entry.
    if (++head_ == N) {
        blocks_.pop_front();
        head_ = 0;
    }
}

template <class Row, std::size_t N> void TrendStore::Queue<Row, N>::clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    head_ = 0;
    size_ = 0;
    popped_ = 0;
}

template <class Row, std::size_t N> std::size_t TrendStore::Queue<Row, N>::bytesUsed() const {
    return blocks_.size() * (N * sizeof(Row) + sizeof(blocks_.front()));
}

template <class Row, std::size_t N>
std::uint16_t TrendStore::Coded<Row, N>::encode(std::uint64_t sequence, int slot, int channel,
                                                float value) {
    if (std::isnan(value))
        return kMissing;
    const double perUnit = kCountsPerUnit[channel];
    const double steps = std::round(double(value) * perUnit);
    // A code is used only if it decodes to the same float: pH 7.01 becomes 701, while 7.014 would
    // come back as 7.01 and goes to the table, as do negative values and those above 65533 steps.
    if (steps >= 0 && steps < kExact && float(steps / perUnit) == value)
        return std::uint16_t(steps);
    // Eight keys per row leave room for the six slots of a span, and keys rise with the sequence:
    // row 3, slot 4 is key 28.
    exact[sequence * 8 + std::uint64_t(slot)] = value;
    return kExact;
}

template <class Row, std::size_t N>
float TrendStore::Coded<Row, N>::decode(std::uint64_t sequence, int slot, int channel,
                                        std::uint16_t code) const {
    if (code == kMissing)
        return std::numeric_limits<float>::quiet_NaN();
    if (code == kExact)
        return exact.at(sequence * 8 + std::uint64_t(slot));
    return float(double(code) / kCountsPerUnit[channel]);
}

template <class Row, std::size_t N> void TrendStore::Coded<Row, N>::pop() {
    // The row goes first, since firstSequence() then names the oldest row left and every key below
    // its first slot can be erased.
    rows.pop();
    exact.erase(exact.begin(), exact.lower_bound(rows.firstSequence() * 8));
}

template <class Row, std::size_t N> void TrendStore::Coded<Row, N>::clear() {
    rows.clear();
    exact.clear();
}

template <class Row, std::size_t N> std::size_t TrendStore::Coded<Row, N>::bytesUsed() const {
    return rows.bytesUsed() + exact.size() * kExactBytes;
}

TrendStore::TrendStore(Folding folding) : folding_(folding) {
    static_assert(sizeof(PointRow) == kPointBytes && sizeof(SpanRow) == kSpanBytes);
    // A fine span lies within one coarse step, a span's length fits its row, and the fine
    // spans of a coarse step are all made before it is folded.
    Folding& f = folding_;
    f.fineStepMs = std::clamp<std::uint32_t>(f.fineStepMs, 1, 0xffff);
    f.coarseStepMs = std::clamp<std::uint32_t>(f.coarseStepMs, f.fineStepMs, 0xffff);
    // Rounds down to whole fine steps, 10500 with a fine step of 1000 becoming 10000; it cannot
    // reach 0, as the coarse step is at least one fine step.
    f.coarseStepMs -= f.coarseStepMs % f.fineStepMs;
    f.fineMs = std::uint32_t(
        std::clamp<std::uint64_t>(f.fineMs, std::uint64_t(f.fullMs) + f.fineStepMs, UINT32_MAX));
}

TrendPoint TrendStore::point(std::size_t k) const {
    const PointRow& row = points_.rows[k];
    const std::uint64_t sequence = points_.rows.firstSequence() + k;
    TrendPoint p;
    p.ms = std::uint32_t(row.ms[0]) | std::uint32_t(row.ms[1]) << 16;
    float* values[3] = {&p.ph, &p.mv, &p.ad};
    for (int c = 0; c < 3; ++c)
        *values[c] = points_.decode(sequence, c, c, row.value[c]);
    return p;
}

ReducedPoint TrendStore::span(const Spans& spans, std::size_t k) {
    const SpanRow& row = spans.rows[k];
    const std::uint64_t sequence = spans.rows.firstSequence() + k;
    ReducedPoint r;
    r.firstMs = row.firstMs;
    r.lastMs = row.firstMs + row.lengthMs;
    // The low 15 bits are the count and the top bit the segment mark: 0x8014 is 20 readings after
    // a gap.
    r.count = row.count & kMaxSpanCount;
    r.startsSegment = (row.count & ~kMaxSpanCount) != 0;
    for (int c = 0; c < 3; ++c) {
        r.min[c] = spans.decode(sequence, c, c, row.min[c]);
        r.max[c] = spans.decode(sequence, 3 + c, c, row.max[c]);
        r.mean[c] = row.mean[c];
    }
    return r;
}

void TrendStore::push(Spans& spans, const ReducedPoint& r) {
    // Taken before the row is pushed: it is the number the row will get, and exact values must be
    // filed under that.
    const std::uint64_t sequence = spans.rows.nextSequence();
    SpanRow row;
    row.firstMs = r.firstMs;
    // Fits in 16 bits because takes() keeps a span within one step and the constructor limits
    // steps to 0xffff.
    row.lengthMs = std::uint16_t(r.lastMs - r.firstMs);
    row.count = std::uint16_t(r.count | (r.startsSegment ? kMaxSpanCount + 1 : 0));
    for (int c = 0; c < 3; ++c) {
        row.min[c] = spans.encode(sequence, c, c, r.min[c]);
        row.max[c] = spans.encode(sequence, 3 + c, c, r.max[c]);
        row.mean[c] = r.mean[c];
    }
    spans.rows.push(row);
}

ReducedPoint TrendStore::reduced(std::size_t i) const {
    return i < coarse_.rows.size() ? span(coarse_, i) : span(fine_, i - coarse_.rows.size());
}

TrendPoint TrendStore::operator[](std::size_t i) const {
    if (i >= reducedCount())
        return point(i - reducedCount());
    const ReducedPoint r = reduced(i);
    return {r.ms(), r.mean[0], r.mean[1], r.mean[2]};
}

std::uint32_t TrendStore::msAt(std::size_t i) const {
    if (i < reducedCount())
        return reduced(i).ms();
    const PointRow& row = points_.rows[i - reducedCount()];
    return std::uint32_t(row.ms[0]) | std::uint32_t(row.ms[1]) << 16;
}

bool TrendStore::append(const TrendPoint& point) {
    auto& rows = points_.rows;
    // The newest reading is never folded, as both limits below lie at or before its time, so the
    // last index is a reading whenever anything is stored.
    if (!rows.empty() && point.ms < msAt(size() - 1))
        return false;
    const std::uint64_t sequence = rows.nextSequence();
    PointRow row;
    row.ms[0] = std::uint16_t(point.ms);
    row.ms[1] = std::uint16_t(point.ms >> 16);
    const float values[3] = {point.ph, point.mv, point.ad};
    for (int c = 0; c < 3; ++c)
        row.value[c] = points_.encode(sequence, c, c, values[c]);
    rows.push(row);
    // Whole steps older than each window are folded.
    const Folding& f = folding_;
    // The test keeps the unsigned subtraction from wrapping. With the default folding, a reading
    // at 3605400 ms gives 5400, rounded down to 5000, so readings before 5000 ms are folded and
    // the second that starts there waits until it is complete.
    if (point.ms >= f.fullMs)
        foldPoints((point.ms - f.fullMs) / f.fineStepMs * f.fineStepMs);
    // Runs after foldPoints so that the fine spans it gathers exist even when one append jumps far
    // ahead in time.
    if (point.ms >= f.fineMs)
        foldSpans((point.ms - f.fineMs) / f.coarseStepMs * f.coarseStepMs);
    return true;
}

void TrendStore::foldPoints(std::uint32_t beforeMs) {
    const auto front = [this]() -> std::optional<ReducedPoint> {
        if (points_.rows.empty())
            return std::nullopt;
        const TrendPoint p = point(0);
        ReducedPoint r;
        r.firstMs = r.lastMs = p.ms;
        r.count = 1;
        // Asked before pop(), which drops the gap entry; from here on the mark travels in the
        // span.
        r.startsSegment = gapBefore(points_.rows.firstSequence());
        const float values[3] = {p.ph, p.mv, p.ad};
        for (int c = 0; c < 3; ++c)
            r.min[c] = r.max[c] = r.mean[c] = values[c];
        return r;
    };
    const auto pop = [this] {
        points_.pop();
        while (!gaps_.empty() && gaps_.front() < points_.rows.firstSequence())
            gaps_.pop_front();
    };
    foldWhile(beforeMs, folding_.fineStepMs, front, pop,
              [this](const ReducedPoint& r) { push(fine_, r); });
}

void TrendStore::foldSpans(std::uint32_t beforeMs) {
    const auto front = [this]() -> std::optional<ReducedPoint> {
        if (fine_.rows.empty())
            return std::nullopt;
        return span(fine_, 0);
    };
    foldWhile(
        beforeMs, folding_.coarseStepMs, front, [this] { fine_.pop(); },
        [this](const ReducedPoint& r) { push(coarse_, r); });
}

void TrendStore::markGap() {
    // The number the next reading will get, so after readings 0 to 9 the entry is 10 and a second
    // call finds it there. These numbers only grow until clear(), which keeps gaps_ sorted for the
    // binary search.
    const std::uint64_t next = points_.rows.nextSequence();
    if (next > 0 && (gaps_.empty() || gaps_.back() != next))
        gaps_.push_back(next);
}

bool TrendStore::gapBefore(std::uint64_t sequence) const {
    return std::binary_search(gaps_.begin(), gaps_.end(), sequence);
}

bool TrendStore::startsSegment(std::size_t i) const {
    if (i == 0)
        return false;
    if (i < coarse_.rows.size())
        return (coarse_.rows[i].count & ~kMaxSpanCount) != 0;
    if (i < reducedCount())
        return (fine_.rows[i - coarse_.rows.size()].count & ~kMaxSpanCount) != 0;
    return gapBefore(points_.rows.firstSequence() + (i - reducedCount()));
}

void TrendStore::clear() {
    coarse_.clear();
    fine_.clear();
    points_.clear();
    // Must go with the queues: with numbering back at 0, old entries would mark gaps in the new
    // recording.
    gaps_.clear();
    gaps_.shrink_to_fit();
}

std::size_t TrendStore::lowerBound(std::uint32_t ms) const {
    return firstNotBefore(size(), [&](std::size_t i) { return msAt(i) < ms; });
}

std::size_t TrendStore::upperBound(std::uint32_t ms) const {
    return firstNotBefore(size(), [&](std::size_t i) { return msAt(i) <= ms; });
}

// lowerBound skips times below fromMs and upperBound passes those equal to toMs, so times 10, 20,
// 20, 30 asked for 20 to 20 give [1, 3). A span counts wholly or not at all, by its middle time.
IndexRange TrendStore::between(std::uint32_t fromMs, std::uint32_t toMs) const {
    if (fromMs > toMs)
        return {};
    return {lowerBound(fromMs), upperBound(toMs)};
}

std::optional<ChannelStats> TrendStore::stats(Channel channel, IndexRange range) const {
    if (range.empty())
        return std::nullopt;
    const int c = int(channel);
    ChannelStats out;
    out.min = std::numeric_limits<double>::infinity();
    out.max = -std::numeric_limits<double>::infinity();
    double sum = 0.0;
    for (std::size_t i = range.first; i < range.last; ++i) {
        double low, high, mean, count;
        if (isReduced(i)) {
            const ReducedPoint r = reduced(i);
            low = r.min[c];
            high = r.max[c];
            mean = r.mean[c];
            count = r.count;
        } else {
            low = high = mean = valueOf((*this)[i], channel);
            count = 1;
        }
        out.min = std::min(out.min, low);
        out.max = std::max(out.max, high);
        // One reading of 7.21 beside a span of 20 with mean 7.00 gives 147.21 / 21 = 7.01, not the
        // 7.105 halfway between the two.
        sum += mean * count;
        out.count += std::size_t(count);
    }
    out.mean = sum / double(out.count);
    return out;
}

Sample TrendStore::sampleAt(Channel channel, std::size_t i) const {
    const TrendPoint p = (*this)[i];
    return {double(p.ms) / 1000.0, double(valueOf(p, channel))};
}

std::vector<Sample> TrendStore::samples(Channel channel, IndexRange range) const {
    std::vector<Sample> out;
    out.reserve(range.size());
    for (std::size_t i = range.first; i < range.last; ++i)
        out.push_back(sampleAt(channel, i));
    return out;
}

Segments TrendStore::decimated(Channel channel, IndexRange range, int columns) const {
    // Indices relative to the range; its first point starts a segment whatever came before.
    const auto startsSegment = [&](std::size_t i) {
        return i > 0 && this->startsSegment(range.first + i);
    };
    const auto kept = decimateIndices(
        range.size(), columns, [&](std::size_t i) { return msAt(range.first + i); },
        [&](std::size_t i) { return valueOf((*this)[range.first + i], channel); }, startsSegment);
    return segmentsOf(
        kept, [&](std::size_t i) { return sampleAt(channel, range.first + i); }, startsSegment);
}

Bands TrendStore::bands(Channel channel, IndexRange range, int columns) const {
    const int c = int(channel);
    const std::size_t base = range.first;
    // The spans of the range: they come first.
    const std::size_t spans = reducedCount();
    // With 100 spans and the range [90, 130) this is 10: points 0 to 9 of the range are spans, the
    // rest readings.
    const std::size_t reducedHere =
        range.empty() || base >= spans ? 0 : std::min(range.last, spans) - base;
    // The size of the whole range is passed, not just its spans, so the columns cover the same
    // time as those of decimated().
    return bandsOf(
        range.size(), 0, reducedHere, columns,
        [&](std::size_t i) { return double(msAt(base + i)) / 1000.0; },
        [&](std::size_t i) { return reduced(base + i).min[c]; },
        [&](std::size_t i) { return reduced(base + i).max[c]; },
        [&](std::size_t i) { return i > 0 && startsSegment(base + i); });
}

std::size_t TrendStore::bytesUsed() const {
    return coarse_.bytesUsed() + fine_.bytesUsed() + points_.bytesUsed() +
           gaps_.size() * sizeof(std::uint64_t);
}

} // namespace phcom::analysis
