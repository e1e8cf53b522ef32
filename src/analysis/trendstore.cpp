#include "analysis/trendstore.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// One step's readings being folded into a reduced point.
struct Fold {
    double sum[3] = {};
    std::uint32_t counted[3] = {};

    void add(ReducedPoint& r, const TrendPoint& p) {
        const float values[3] = {p.ph, p.mv, p.ad};
        for (int c = 0; c < 3; ++c) {
            const float v = values[c];
            if (std::isnan(v))
                continue;
            if (counted[c] == 0 || v < r.min[c])
                r.min[c] = v;
            if (counted[c] == 0 || v > r.max[c])
                r.max[c] = v;
            sum[c] += double(v);
            ++counted[c];
        }
        r.lastMs = p.ms;
        ++r.count;
        for (int c = 0; c < 3; ++c)
            r.mean[c] = counted[c] > 0 ? float(sum[c] / double(counted[c]))
                                       : std::numeric_limits<float>::quiet_NaN();
    }
};

} // namespace

TrendStore::TrendStore(std::uint32_t fullMs, std::uint32_t stepMs)
    : fullMs_(fullMs), stepMs_(std::max<std::uint32_t>(1, stepMs)) {}

const TrendPoint& TrendStore::full(std::size_t k) const {
    const std::size_t at = head_ + k;
    return blocks_[at / kBlockPoints][at % kBlockPoints];
}

TrendPoint TrendStore::operator[](std::size_t i) const {
    if (i >= reduced_.size())
        return full(i - reduced_.size());
    const ReducedPoint& r = reduced_[i];
    return {r.ms(), r.mean[0], r.mean[1], r.mean[2]};
}

bool TrendStore::append(const TrendPoint& point) {
    if (fullSize_ > 0 && point.ms < full(fullSize_ - 1).ms)
        return false;
    const std::size_t at = head_ + fullSize_;
    if (at == blocks_.size() * kBlockPoints)
        blocks_.push_back(std::make_unique_for_overwrite<TrendPoint[]>(kBlockPoints));
    blocks_[at / kBlockPoints][at % kBlockPoints] = point;
    ++fullSize_;
    // Whole steps older than the full-resolution window are reduced.
    if (point.ms >= fullMs_)
        reduceBefore((point.ms - fullMs_) / stepMs_ * stepMs_);
    return true;
}

void TrendStore::reduceBefore(std::uint32_t ms) {
    Fold fold;
    while (fullSize_ > 0 && full(0).ms < ms) {
        const TrendPoint& p = full(0);
        const bool gap = gapBefore(reducedReadings_);
        if (reduced_.empty() || gap || reduced_.back().firstMs / stepMs_ != p.ms / stepMs_) {
            ReducedPoint r;
            r.firstMs = p.ms;
            r.startsSegment = gap;
            reduced_.push_back(r);
            fold = Fold();
        }
        fold.add(reduced_.back(), p);
        ++reducedReadings_;
        --fullSize_;
        if (++head_ == kBlockPoints) {
            blocks_.pop_front();
            head_ = 0;
        }
        while (!gaps_.empty() && gaps_.front() < reducedReadings_)
            gaps_.pop_front();
    }
}

void TrendStore::markGap() {
    const std::uint64_t next = reducedReadings_ + fullSize_;
    if (next > 0 && (gaps_.empty() || gaps_.back() != next))
        gaps_.push_back(next);
}

bool TrendStore::gapBefore(std::uint64_t sequence) const {
    return std::binary_search(gaps_.begin(), gaps_.end(), sequence);
}

bool TrendStore::startsSegment(std::size_t i) const {
    if (i == 0)
        return false;
    if (i < reduced_.size())
        return reduced_[i].startsSegment;
    return gapBefore(reducedReadings_ + (i - reduced_.size()));
}

void TrendStore::clear() {
    reduced_.clear();
    reduced_.shrink_to_fit();
    blocks_.clear();
    blocks_.shrink_to_fit();
    head_ = 0;
    fullSize_ = 0;
    reducedReadings_ = 0;
    gaps_.clear();
    gaps_.shrink_to_fit();
}

std::size_t TrendStore::lowerBound(std::uint32_t ms) const {
    return firstNotBefore(size(), [&](std::size_t i) { return (*this)[i].ms < ms; });
}

std::size_t TrendStore::upperBound(std::uint32_t ms) const {
    return firstNotBefore(size(), [&](std::size_t i) { return (*this)[i].ms <= ms; });
}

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
            const ReducedPoint& r = reduced_[i];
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
        range.size(), columns, [&](std::size_t i) { return (*this)[range.first + i].ms; },
        [&](std::size_t i) { return valueOf((*this)[range.first + i], channel); }, startsSegment);
    return segmentsOf(
        kept, [&](std::size_t i) { return sampleAt(channel, range.first + i); }, startsSegment);
}

Bands TrendStore::bands(Channel channel, IndexRange range, int columns) const {
    const int c = int(channel);
    const std::size_t base = range.first;
    // The reduced points of the range: they come first.
    const std::size_t reducedHere =
        range.empty() || base >= reduced_.size() ? 0 : std::min(range.last, reduced_.size()) - base;
    return bandsOf(
        range.size(), 0, reducedHere, columns,
        [&](std::size_t i) { return double((*this)[base + i].ms) / 1000.0; },
        [&](std::size_t i) { return reduced_[base + i].min[c]; },
        [&](std::size_t i) { return reduced_[base + i].max[c]; },
        [&](std::size_t i) { return i > 0 && startsSegment(base + i); });
}

std::size_t TrendStore::bytesUsed() const {
    return blocks_.size() * (kBlockPoints * sizeof(TrendPoint) + sizeof(blocks_.front())) +
           reduced_.size() * sizeof(ReducedPoint) + gaps_.size() * sizeof(std::uint64_t);
}

} // namespace phcom::analysis
