#pragma once

#include "commissioning/commissioningrecord.h"

#include <QByteArray>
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

// The same as PNG bytes; empty when there are no points.
QByteArray trendPng(std::span<const commissioning::TrendPoint> points);
QByteArray trendPng(std::span<const commissioning::TrendSpan> spans,
                    std::span<const commissioning::TrendPoint> points);

} // namespace phcom
