#include "analysis/trendstore.h"

#include <algorithm>
#include <ranges>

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

bool TrendStore::append(const TrendPoint& point) {
    if (size_ > 0 && point.ms < back().ms)
        return false;
    if (size_ == blocks_.size() * kBlockPoints)
        blocks_.push_back(std::make_unique_for_overwrite<TrendPoint[]>(kBlockPoints));
    blocks_[size_ / kBlockPoints][size_ % kBlockPoints] = point;
    ++size_;
    return true;
}

void TrendStore::markGap() {
    if (size_ > 0 && (gaps_.empty() || gaps_.back() != size_))
        gaps_.push_back(size_);
}

bool TrendStore::startsSegment(std::size_t i) const {
    return i > 0 && std::ranges::binary_search(gaps_, i);
}

void TrendStore::clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
    gaps_.clear();
    gaps_.shrink_to_fit();
}

std::size_t TrendStore::lowerBound(std::uint32_t ms) const {
    return *std::ranges::partition_point(std::views::iota(std::size_t(0), size_),
                                         [&](std::size_t i) { return (*this)[i].ms < ms; });
}

std::size_t TrendStore::upperBound(std::uint32_t ms) const {
    return *std::ranges::partition_point(std::views::iota(std::size_t(0), size_),
                                         [&](std::size_t i) { return (*this)[i].ms <= ms; });
}

IndexRange TrendStore::between(std::uint32_t fromMs, std::uint32_t toMs) const {
    if (fromMs > toMs)
        return {};
    return {lowerBound(fromMs), upperBound(toMs)};
}

std::optional<ChannelStats> TrendStore::stats(Channel channel, IndexRange range) const {
    if (range.empty())
        return std::nullopt;
    ChannelStats out;
    out.min = out.max = valueOf((*this)[range.first], channel);
    double sum = 0.0;
    for (std::size_t i = range.first; i < range.last; ++i) {
        const double v = valueOf((*this)[i], channel);
        out.min = std::min(out.min, v);
        out.max = std::max(out.max, v);
        sum += v;
    }
    out.count = range.size();
    out.mean = sum / double(out.count);
    return out;
}

Sample TrendStore::sampleAt(Channel channel, std::size_t i) const {
    const TrendPoint& p = (*this)[i];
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

std::size_t TrendStore::bytesUsed() const {
    return blocks_.size() * kBlockPoints * sizeof(TrendPoint) +
           blocks_.capacity() * sizeof(std::unique_ptr<TrendPoint[]>) +
           gaps_.capacity() * sizeof(std::size_t);
}

} // namespace phcom::analysis
