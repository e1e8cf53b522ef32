#include "ui/trendpicture.h"

#include "analysis/decimate.h"
#include "operations/clock.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace phcom {

namespace {

using commissioning::TrendPoint;
using Value = std::optional<double> TrendPoint::*;
using Spread = commissioning::TrendSpread commissioning::TrendSpan::*;

const QColor kPhColour(0x2a, 0x5d, 0x8f);
const QColor kMvColour(0xc0, 0x6a, 0x1a);
const QColor kGrid(0xdd, 0xe3, 0xea);
const QColor kText(0x55, 0x55, 0x55);

// A scale over `low` to `high` and a little beyond (so that no line runs along the frame), in
// whole steps of 1, 2 or 5 times a power of ten, at least `minSpan` wide, about five steps.
struct Scale {
    double low = 0;
    double high = 1;
    double step = 0.2;
    int decimals = 1;
};

Scale scaleFor(double low, double high, double minSpan) {
    if (high - low < minSpan) {
        const double mid = (low + high) / 2;
        low = mid - minSpan / 2;
        high = mid + minSpan / 2;
    }
    const double margin = (high - low) / 20;
    low -= margin;
    high += margin;
    const double raw = (high - low) / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power * 10;
    for (const double m : {1.0, 2.0, 5.0}) {
        if (power * m >= raw) {
            step = power * m;
            break;
        }
    }
    Scale s;
    s.step = step;
    s.low = std::floor(low / step) * step;
    s.high = std::ceil(high / step) * step;
    s.decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    return s;
}

// One channel as drawn: the folded spans (their mean at their middle time, their spread) and
// then the readings, those without the channel left out; times in seconds since `origin`.
struct Item {
    double t = 0;    // drawn at
    double from = 0; // first and last reading
    double to = 0;
    double value = 0; // the reading, or the span's mean
    double low = NAN; // a span's spread; NaN for a reading
    double high = NAN;
};

std::vector<Item> series(std::span<const commissioning::TrendSpan> spans,
                         std::span<const TrendPoint> points, Value value, Spread spread,
                         const QDateTime& origin) {
    const auto seconds = [&](const QDateTime& time) {
        return double(origin.msecsTo(time)) / 1000.0;
    };
    std::vector<Item> out;
    out.reserve(spans.size() + points.size());
    for (const commissioning::TrendSpan& s : spans) {
        const commissioning::TrendSpread& c = s.*spread;
        if (c.count == 0)
            continue;
        const double from = seconds(s.from);
        const double to = seconds(s.to);
        out.push_back({(from + to) / 2, from, to, c.mean, c.min, c.max});
    }
    for (const TrendPoint& p : points) {
        if (p.*value) {
            const double t = seconds(p.time);
            out.push_back({t, t, t, *(p.*value)});
        }
    }
    return out;
}

// A pause longer than this breaks the line: three times the usual spacing of the readings (the
// journal keeps about one a second), and never less than kShortestGap. A link that was down
// for a few seconds shows as a gap; a single reply lost on a noisy line does not.
double gapLimit(std::span<const TrendPoint> points) {
    constexpr double kShortestGap = 5;
    std::vector<double> spacing;
    for (std::size_t i = 1; i < points.size(); ++i)
        spacing.push_back(double(points[i - 1].time.msecsTo(points[i].time)) / 1000.0);
    if (spacing.empty())
        return kShortestGap;
    std::nth_element(spacing.begin(), spacing.begin() + std::ptrdiff_t(spacing.size() / 2),
                     spacing.end());
    return std::max(kShortestGap, 3 * spacing[spacing.size() / 2]);
}

} // namespace

TimeAxis timeAxis(const QDateTime& from, const QDateTime& to) {
    constexpr qint64 kSecond = 1000;
    constexpr qint64 kMinute = 60 * kSecond;
    constexpr qint64 kHour = 60 * kMinute;
    constexpr qint64 kDay = 24 * kHour;
    constexpr qint64 kSteps[] = {
        kSecond,  2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
        kMinute,  2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
        kHour,    2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
        2 * kDay, 7 * kDay,    14 * kDay,   28 * kDay};
    const qint64 span = std::max<qint64>(1, from.msecsTo(to));
    TimeAxis axis;
    axis.stepMs = *std::ranges::find_if(kSteps, [&](qint64 step) { return span / step <= 6; });
    if (span / axis.stepMs > 6)
        axis.stepMs = span / 6;
    // Whole steps of the local clock: from the local midnight before `from`.
    const QDateTime local = from.toLocalTime();
    const QDateTime midnight = local.date().startOfDay();
    const qint64 into = midnight.msecsTo(local);
    const qint64 steps = (into + axis.stepMs - 1) / axis.stepMs;
    axis.first = midnight.addMSecs(steps * axis.stepMs);
    axis.format = span > kDay             ? QStringLiteral("MM-dd HH:mm")
                  : axis.stepMs < kMinute ? QStringLiteral("HH:mm:ss")
                                          : QStringLiteral("HH:mm");
    return axis;
}

QImage trendImage(std::span<const TrendPoint> points, QSize size) {
    return trendImage({}, points, size);
}

QImage trendImage(std::span<const commissioning::TrendSpan> spans,
                  std::span<const TrendPoint> points, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (points.empty() && spans.empty())
        return image;

    const QDateTime origin = spans.empty() ? points.front().time : spans.front().from;
    const QDateTime end = points.empty() ? spans.back().to : points.back().time;
    const double seconds = std::max(1.0, double(origin.msecsTo(end)) / 1000.0);
    const QRectF plot(52, 26, size.width() - 112, size.height() - 56);
    const double gap = gapLimit(points);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);

    const auto x = [&](double t) { return plot.left() + plot.width() * t / seconds; };

    // Time of day along the bottom, about six labels.
    const TimeAxis axis = timeAxis(origin, end);
    for (QDateTime at = axis.first; at <= end; at = at.addMSecs(axis.stepMs)) {
        const double t = double(origin.msecsTo(at)) / 1000.0;
        p.setPen(kGrid);
        p.drawLine(QPointF(x(t), plot.top()), QPointF(x(t), plot.bottom()));
        p.setPen(kText);
        p.drawText(QRectF(x(t) - 45, plot.bottom() + 4, 90, 16), Qt::AlignCenter,
                   at.toLocalTime().toString(axis.format));
    }

    // Local time, its offset named under the last label.
    p.drawText(QRectF(plot.right() - 100, plot.bottom() + 19, 140, 12), Qt::AlignRight,
               QStringLiteral("UTC") + clock::offsetText(origin));

    p.setPen(QColor(0x88, 0x88, 0x88));
    p.drawRect(plot);

    struct Channel {
        Value value;
        Spread spread;
        QColor colour;
        double minSpan;
        bool left;
        const char* name;
    };
    const Channel channels[] = {
        {&TrendPoint::ph, &commissioning::TrendSpan::ph, kPhColour, 0.2, true, "pH"},
        {&TrendPoint::mv, &commissioning::TrendSpan::mv, kMvColour, 10, false, "mV"}};
    for (const Channel& c : channels) {
        const auto all = series(spans, points, c.value, c.spread, origin);
        if (all.empty())
            continue;
        double lowest = INFINITY;
        double highest = -INFINITY;
        for (const Item& item : all) {
            lowest = std::min({lowest, item.value, std::isnan(item.low) ? item.value : item.low});
            highest =
                std::max({highest, item.value, std::isnan(item.high) ? item.value : item.high});
        }
        const Scale scale = scaleFor(lowest, highest, c.minSpan);
        const auto y = [&](double v) {
            return plot.bottom() - plot.height() * (v - scale.low) / (scale.high - scale.low);
        };
        for (double v = scale.low; v <= scale.high + scale.step / 2; v += scale.step) {
            if (c.left) {
                p.setPen(kGrid);
                p.drawLine(QPointF(plot.left(), y(v)), QPointF(plot.right(), y(v)));
            }
            p.setPen(c.colour);
            const QRectF label = c.left ? QRectF(0, y(v) - 8, plot.left() - 6, 16)
                                        : QRectF(plot.right() + 6, y(v) - 8, 54, 16);
            p.drawText(label, (c.left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       QString::number(v, 'f', scale.decimals));
        }
        p.drawText(c.left ? QRectF(0, 4, plot.left() - 6, 16) : QRectF(plot.right() + 6, 4, 54, 16),
                   (c.left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   QString::fromLatin1(c.name));

        // The gaps are found among all the readings, before thinning: thinning leaves points
        // of a wide column further apart than the readings were. A span reaches from its
        // first reading to its last.
        const auto startsSegment = [&](std::size_t i) {
            return i > 0 && all[i].from - all[i - 1].to > gap;
        };
        const int columns = int(plot.width());
        // The spread of the folded spans, a pale band behind their mean.
        QColor pale = c.colour;
        pale.setAlpha(70);
        for (const std::vector<analysis::BandPoint>& band : analysis::bandsOf(
                 all.size(), 0, all.size(), columns, [&](std::size_t i) { return all[i].t; },
                 [&](std::size_t i) { return all[i].low; },
                 [&](std::size_t i) { return all[i].high; }, startsSegment)) {
            QPolygonF outline;
            for (const analysis::BandPoint& b : band)
                outline << QPointF(x(b.t), y(b.high));
            for (auto b = band.rbegin(); b != band.rend(); ++b)
                outline << QPointF(x(b->t), y(b->low));
            p.setPen(QPen(pale, 1));
            p.setBrush(pale);
            p.drawPolygon(outline);
        }
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        p.setPen(QPen(c.colour, 1.6));
        const auto kept = analysis::decimateIndices(
            all.size(), columns, [&](std::size_t i) { return all[i].t; },
            [&](std::size_t i) { return all[i].value; }, startsSegment);
        for (const std::vector<analysis::Sample>& segment : analysis::segmentsOf(
                 kept,
                 [&](std::size_t i) {
                     return analysis::Sample{all[i].t, all[i].value};
                 },
                 startsSegment)) {
            const QPointF first(x(segment.front().t), y(segment.front().value));
            path.moveTo(first);
            for (std::size_t i = 1; i < segment.size(); ++i)
                path.lineTo(QPointF(x(segment[i].t), y(segment[i].value)));
            // A reading alone between two gaps is a dot.
            if (segment.size() == 1)
                p.drawEllipse(first, 2, 2);
        }
        p.drawPath(path);
    }
    return image;
}

QByteArray trendPng(std::span<const TrendPoint> points) {
    return trendPng({}, points);
}

QByteArray trendPng(std::span<const commissioning::TrendSpan> spans,
                    std::span<const TrendPoint> points) {
    if (points.empty() && spans.empty())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    trendImage(spans, points).save(&buffer, "PNG");
    return png;
}

} // namespace phcom
