// The record's trend picture drawn from the session's measurements: each channel, a break
// where the readings paused, the folded readings as a band.

#include "ui/trendpicture.h"

#include <QTest>
#include <cmath>

using namespace phcom;
using commissioning::TrendPoint;

namespace {

int pixelsOf(const QImage& image, const QColor& colour, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Antialiased edges blend with white; the line's core keeps its colour.
            if (qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40 &&
                qAbs(c.blue() - colour.blue()) < 40)
                ++n;
        }
    }
    return n;
}

const QColor kPhLine(0x2a, 0x5d, 0x8f);
const QColor kMvLine(0xc0, 0x6a, 0x1a);

} // namespace

class tst_trendpicture : public QObject {
    Q_OBJECT

  private slots:
    void trendPictureDrawsEachChannel();
    void trendPictureBreaksAtPauses();
    void trendPictureBandsFoldedReadings();
};

void tst_trendpicture::trendPictureDrawsEachChannel() {
    QVERIFY(trendPng({}).isEmpty());

    const QDateTime start(QDate(2025, 6, 1), QTime(10, 0), Qt::UTC);
    std::vector<TrendPoint> both;
    std::vector<TrendPoint> phOnly;
    for (int i = 0; i <= 120; ++i) {
        const double ph = 7.0 + 0.5 * std::sin(i / 10.0);
        both.push_back({start.addSecs(i), ph, 500 + 59.16 * (7 - ph)});
        phOnly.push_back({start.addSecs(i), ph, std::nullopt});
    }
    const QSize size(760, 280);
    const QRect plot(53, 27, size.width() - 114, size.height() - 58);
    const QImage image = trendImage(both, size);
    QCOMPARE(image.size(), size);
    QVERIFY(pixelsOf(image, kPhLine, plot) > 200);
    QVERIFY(pixelsOf(image, kMvLine, plot) > 200);

    const QImage ph = trendImage(phOnly, size);
    QVERIFY(pixelsOf(ph, kPhLine, plot) > 200);
    QCOMPARE(pixelsOf(ph, kMvLine, plot), 0);

    QImage decoded;
    QVERIFY(decoded.loadFromData(trendPng(both), "PNG"));
    QCOMPARE(decoded.size(), size);
}

// Readings for a minute, a pause of ten minutes (cyclic reading stopped), readings for another
// minute: no line is drawn across the pause.
void tst_trendpicture::trendPictureBreaksAtPauses() {
    const QDateTime start(QDate(2025, 6, 1), QTime(10, 0), Qt::UTC);
    std::vector<TrendPoint> points;
    for (int i = 0; i <= 60; ++i)
        points.push_back({start.addSecs(i), 6.0, 560.0});
    for (int i = 0; i <= 60; ++i)
        points.push_back({start.addSecs(660 + i), 8.0, 440.0});
    const QSize size(760, 280);
    const QImage image = trendImage(points, size);
    const int plotLeft = 52;
    const double plotWidth = size.width() - 112;
    const auto columnAt = [&](double seconds) { return plotLeft + int(plotWidth * seconds / 720); };
    const QRect before(columnAt(10), 27, columnAt(50) - columnAt(10), size.height() - 58);
    const QRect pause(columnAt(200), 27, columnAt(500) - columnAt(200), size.height() - 58);
    QVERIFY(pixelsOf(image, kPhLine, before) > 20);
    QVERIFY(pixelsOf(image, kMvLine, before) > 20);
    QCOMPARE(pixelsOf(image, kPhLine, pause), 0);
    QCOMPARE(pixelsOf(image, kMvLine, pause), 0);
}

// A session of four hours whose first three are folded into spans of 10 s (pH 6.5 to 7.5
// about 7.0), the second of them without readings, then an hour of readings at 8.0 as they
// came: a pale band behind the mean line where the spans are, nothing across the pause.
void tst_trendpicture::trendPictureBandsFoldedReadings() {
    const QDateTime start(QDate(2025, 6, 1), QTime(10, 0), Qt::UTC);
    std::vector<commissioning::TrendSpan> spans;
    for (int s = 0; s < 3 * 3600; s += 10) {
        if (s >= 3600 && s < 2 * 3600)
            continue;
        spans.push_back({start.addSecs(s), start.addSecs(s + 9), 10, {6.5, 7.5, 7.0, 10}, {}});
    }
    std::vector<TrendPoint> points;
    for (int s = 3 * 3600; s <= 4 * 3600; ++s)
        points.push_back({start.addSecs(s), 8.0, std::nullopt});
    const QSize size(760, 280);
    const QImage image = trendImage(spans, points, size);
    const int plotLeft = 52;
    const double plotWidth = size.width() - 112;
    const auto columnAt = [&](double hours) { return plotLeft + int(plotWidth * hours / 4); };
    const auto area = [&](double fromHours, double toHours) {
        return QRect(columnAt(fromHours), 27, columnAt(toHours) - columnAt(fromHours),
                     size.height() - 58);
    };
    QColor pale = kPhLine;
    pale.setAlpha(70);
    const QColor band = QColor::fromRgbF(1 - pale.alphaF() * (1 - pale.redF()),
                                         1 - pale.alphaF() * (1 - pale.greenF()),
                                         1 - pale.alphaF() * (1 - pale.blueF()));
    // The band's colour exactly (the grid's grey is near it).
    const auto bandPixels = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += qAbs(c.red() - band.red()) <= 3 && qAbs(c.green() - band.green()) <= 3 &&
                     qAbs(c.blue() - band.blue()) <= 3;
            }
        }
        return n;
    };
    QVERIFY(bandPixels(area(0.1, 0.9)) > 5000);
    QVERIFY(pixelsOf(image, kPhLine, area(0.1, 0.9)) > 100);
    QVERIFY(bandPixels(area(2.1, 2.9)) > 5000);
    QCOMPARE(bandPixels(area(1.1, 1.9)), 0);
    QCOMPARE(pixelsOf(image, kPhLine, area(1.1, 1.9)), 0);
    QCOMPARE(bandPixels(area(3.1, 3.9)), 0);
    QVERIFY(pixelsOf(image, kPhLine, area(3.1, 3.9)) > 100);
    QVERIFY(!trendPng(spans, {}).isEmpty());
}

QTEST_MAIN(tst_trendpicture)
#include "tst_trendpicture.moc"
