#pragma once

#include "commissioning/commissioningrecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <span>

namespace phcom {

// The session's measurements as the record's trend picture: pH against the left scale and the
// electrode voltage against the right one, over the time of day. Each series is thinned to what
// the width can show (a spike kept), and the line is broken where the readings paused (for more
// than three times their usual spacing and at least 5 s: the link was down, or polling stopped).
QImage trendImage(std::span<const commissioning::TrendPoint> points, QSize size = {760, 280});
// The same with the older readings folded into spans (Record::trendSpans) before the points:
// each channel's line runs through the spans' means, their spread a pale band behind it.
QImage trendImage(std::span<const commissioning::TrendSpan> spans,
                  std::span<const commissioning::TrendPoint> points, QSize size = {760, 280});

// The time axis of a picture from `from` to `to`: labels at whole steps of the local clock
// (seconds, minutes, hours or days, about six of them), the first at or after `from`, and how
// they are written: the date too once the picture spans more than a day.
struct TimeAxis {
    QDateTime first;
    qint64 stepMs = 0;
    QString format;
};
TimeAxis timeAxis(const QDateTime& from, const QDateTime& to);

// The same as PNG bytes; empty when there are no points.
QByteArray trendPng(std::span<const commissioning::TrendPoint> points);
QByteArray trendPng(std::span<const commissioning::TrendSpan> spans,
                    std::span<const commissioning::TrendPoint> points);

} // namespace phcom
