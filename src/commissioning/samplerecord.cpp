/*
 * Builds one fixed record from literal values and paints the trend picture stored in it. The
 * record's times are offsets from a single start, and its writes, registers and addresses tell the
 * same story, so a change to one usually needs a change to the others. The curve is computed from
 * formulas with no random part, so its points are the same on every call.
 */
#include "commissioning/samplerecord.h"
#include "phcom/version.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace phcom::commissioning {

QByteArray sampleTrendPng() {
    const int width = 720;
    const int height = 240;
    // Spans x 44 to 688 and y 14 to 214; the margins hold the pH labels on the left and the minute
    // labels below.
    const QRectF plot(44, 14, width - 76, height - 40);
    const double phLow = 6.0;
    const double phHigh = 8.0;
    const int minutes = 30;

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);

    const auto x = [&](double minute) { return plot.left() + plot.width() * minute / minutes; };
    // Pixel rows grow downwards, so height is subtracted from the bottom: pH 7.0 gives 214 - 200 *
    // 0.5 = 114.
    const auto y = [&](double ph) {
        return plot.bottom() - plot.height() * (ph - phLow) / (phHigh - phLow);
    };
    p.setPen(QColor(0xdd, 0xe3, 0xea));
    for (double ph = phLow; ph <= phHigh + 1e-9; ph += 0.5) {
        p.drawLine(QPointF(plot.left(), y(ph)), QPointF(plot.right(), y(ph)));
        // Text takes the pen's colour, so the pen turns dark for the label and back to pale for
        // the next grid line.
        p.setPen(QColor(0x55, 0x55, 0x55));
        p.drawText(QRectF(0, y(ph) - 8, plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(ph, 'f', 1));
        p.setPen(QColor(0xdd, 0xe3, 0xea));
    }
    for (int minute = 0; minute <= minutes; minute += 5) {
        p.drawLine(QPointF(x(minute), plot.top()), QPointF(x(minute), plot.bottom()));
        p.setPen(QColor(0x55, 0x55, 0x55));
        p.drawText(QRectF(x(minute) - 20, plot.bottom() + 4, 40, 16), Qt::AlignCenter,
                   QString("%1 min").arg(minute));
        p.setPen(QColor(0xdd, 0xe3, 0xea));
    }
    p.setPen(QColor(0x88, 0x88, 0x88));
    p.drawRect(plot);

    // The probe rinsed and moved from the pH 6.86 buffer into process water at minute 12,
    // settling towards 7.4 with a little noise.
    QPainterPath path;
    for (int i = 0; i <= minutes * 20; ++i) {
        const double minute = i / 20.0;
        // At minute 12 the exponential is 1, giving 7.4 - 0.54 = 6.86, so the curve leaves the
        // buffer value without a jump.
        const double settled = minute < 12 ? 6.86 : 7.4 - 0.54 * std::exp(-(minute - 12) / 1.5);
        const double ph = settled + 0.012 * std::sin(minute * 7.3) + 0.008 * std::sin(minute * 19);
        const QPointF point(x(minute), y(ph));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    p.setPen(QPen(QColor(0x2a, 0x5d, 0x8f), 1.6));
    p.drawPath(path);
    // Painting must be finished before the image is saved.
    p.end();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

Record sampleRecord() {
    const QDateTime start(QDate(2025, 3, 14), QTime(9, 30, 5));
    const auto at = [&start](int minutes, int seconds) {
        return start.addSecs(minutes * 60 + seconds);
    };

    Record r;
    r.startedAt = start;
    r.endedAt = at(41, 12);
    // Uses endedAt, which therefore has to be set first.
    r.documentNumber = documentNumber(r.endedAt, QStringLiteral("SN 2024-0117"));
    r.toolVersion = PHCOM_VERSION;
    r.port = "COM3";
    r.baudRate = 9600;
    r.addressBefore = 1;
    r.addressAfter = 5;
    r.calibrationStart.registers = {10000, 0, 10000};
    // The first two values match the RangeScaling and NeutralOffset writes below.
    r.calibrationEnd.registers = {10250, 3, 10000};
    r.writes = {
        {at(6, 40), Parameter::RangeScaling, 10250, ReplyVerdict::Confirmed, 10250},
        {at(7, 2), Parameter::NeutralOffset, 3, ReplyVerdict::NoReply},
        {at(7, 15), Parameter::NeutralOffset, 3, ReplyVerdict::Confirmed},
        {at(38, 50), Parameter::Address, 5, ReplyVerdict::Confirmed, 5},
    };
    // The slope between the first two buffers rises from 153 / 2.85 = 53.7 to 164.9 / 2.85 = 57.9
    // mV per pH.
    r.electrodeChecks = {
        makeElectrodeCheck(at(12, 30), {{{4.01, 170.0}, false}, {{6.86, 17.0}, false}}, 24.6),
        makeElectrodeCheck(at(24, 10),
                           {{{4.01, 171.2}, false}, {{6.86, 6.3}, true}, {{9.18, -128.4}, false}},
                           24.8),
    };
    // back() is the later, three-buffer check, hence three entries with the middle one empty.
    r.electrodeChecks.back().lots = {"B4-2311", "", "B9-2302"};
    r.portDevice = "/dev/ttyUSB0";
    r.identity = {"PH-8012", "SN 2024-0117", "华东水务", "二号沉淀池", "王工"};
    r.linkEvents = {{at(19, 3), LinkEventKind::Lost, "设备已移除"},
                    {at(19, 9), LinkEventKind::Back, ""}};
    // The first count is the sum of the next six: 1476 + 2 + 0 + 1 + 3 + 0 = 1482.
    r.statistics = LinkStatistics{1482, 1476, 2, 0, 1, 3, 0, 18.4, 61.0};
    r.trendPng = sampleTrendPng();
    r.note = "现场调试：第一次检查后清洗电极并重新检查；出厂地址 1 改为 5。";
    return r;
}

} // namespace phcom::commissioning
