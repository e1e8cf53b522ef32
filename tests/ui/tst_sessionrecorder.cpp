// The pieces of the commissioning record that need no sensor: what a write's reply counts as,
// and the trend picture drawn from the session's measurements.

#include "ui/sessionrecorder.h"
#include "ui/trendpicture.h"

#include "client/judgement.h"
#include "modbus/crc16.h"
#include "modbus/hextext.h"

#include "commissioning/recordhtml.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

using namespace phcom;
using commissioning::ReplyVerdict;
using commissioning::TrendPoint;

// Builds its inputs in memory and checks what the program makes of them. Hex strings become
// request and reply bytes, which pass through the parser and the judge before writeVerdict()
// classifies them; made-up measurements go to trendImage() and trendPng(), and the pixels are
// counted by colour inside parts of the plot; one record is written to disk under a file size
// limit. The picture tests repeat the plot's margins and colours as numbers, so a change to the
// drawing must be carried over here. ReplyVerdict is declared a metatype so that it can be a table
// column.
Q_DECLARE_METATYPE(ReplyVerdict)

namespace {

std::vector<std::uint8_t> bytesOf(const char* hex) {
    return modbus::parseHex(hex).value();
}

// The request as the window sends it, and what came back for it, judged as the link judges.
client::Result exchangeOf(qint16 kind, modbus::Request request, const QByteArray& reply) {
    // The request is a copy, so sealing it leaves the table's row as it was. The reply is parsed
    // against the sealed form.
    modbus::seal(request);
    client::Result e;
    e.tag = kind;
    e.request = request;
    e.received = reply;
    const auto* data = reinterpret_cast<const std::uint8_t*>(reply.constData());
    e.view = modbus::parseReply({data, std::size_t(reply.size())}, request);
    e.judgement = judge(e.view, request, std::chrono::milliseconds(12));
    return e;
}

// For frames whose CRC must hold: the hex leaves the CRC out and the two bytes are added here. The
// QByteArray copies the bytes, so the local vector may go.
QByteArray sealed(const char* hex) {
    auto bytes = bytesOf(hex);
    modbus::appendCrc(bytes);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Takes the bytes as they stand, for noise, frames cut short and wrong CRCs.
QByteArray plain(const char* hex) {
    const auto bytes = bytesOf(hex);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// QRect's bottom() and right() are the last row and column inside, hence the <=. The area must lie
// within the image.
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

// With a tolerance of 39 per channel, red runs from 3 to 81 for this line and from 153 to 231 for
// the mV line, so no pixel counts for both. The checks for exactly 0 pixels rely on that.
const QColor kPhLine(0x2a, 0x5d, 0x8f);
const QColor kMvLine(0xc0, 0x6a, 0x1a);

} // namespace

class tst_sessionrecorder : public QObject {
    Q_OBJECT

  private slots:
    void writeVerdict_data();
    void writeVerdict();
    void trendPictureDrawsEachChannel();
    void trendPictureBreaksAtPauses();
    void trendPictureBandsFoldedReadings();
    void recordSavedWholeOrNotAtAll();
};

// Room for the page but not for its data (a file size limit plays the full disk): neither
// file is left, and the reason is given; with room, both are there.
void tst_sessionrecorder::recordSavedWholeOrNotAtAll() {
    commissioning::Record record;
    record.startedAt = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    record.port = QStringLiteral("COM1");
    for (int i = 0; i < 3000; ++i) // the JSON carries every point, the page only a picture
        record.trend.push_back({record.startedAt.addSecs(i), 7.0 + i % 7 / 100.0, 500.0 - i % 5});
    const qint64 pageSize = commissioning::recordToHtml(record).toUtf8().size();
    const qint64 dataSize = commissioning::recordToJson(record).size();
    // Leaves a wide gap between the two sizes for the limit to fall into.
    QVERIFY(pageSize * 2 < dataSize);

    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("record.html"));
    QString json;
    QString error;
    rlimit before{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
    // error instead.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before;
    // Halfway between the two sizes: a page of 50,000 bytes and data of 300,000 would give
    // 175,000, so the page fits and the data does not. Only the soft limit is lowered, so it can
    // be raised again.
    limit.rlim_cur = rlim_t(pageSize + (dataSize - pageSize) / 2);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    // The result is kept until the limit and the handler are restored: a failing QVERIFY returns
    // at once and would leave both in force for the tests that follow.
    const bool written = writeRecord(record, html, &json, &error);
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);
    QVERIFY(!written);
    // Naming the data file shows that the write failed there and not at the page.
    QVERIFY2(error.contains(QStringLiteral("record.json")), qPrintable(error));
    QVERIFY(!QFile::exists(html));
    QVERIFY(!QFile::exists(json));
    // Hidden files are listed too, so a temporary file left behind would also fail the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});

    QVERIFY2(writeRecord(record, html, &json, &error), qPrintable(error));
    QVERIFY(QFile::exists(html));
    QCOMPARE(QFileInfo(json).size(), dataSize);
}

void tst_sessionrecorder::writeVerdict_data() {
    QTest::addColumn<qint16>("kind");
    QTest::addColumn<modbus::Request>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<ReplyVerdict>("verdict");

    // The right reply repeats the request: address 01, function 06, register 0A 05, value 00 03.
    // Most rows below spoil one part of that.
    const auto offset3 = modbus::writeRequest(1, 0x0A05, 3);
    const auto toAddress5 = modbus::writeRequest(1, 0x0B00, 5);
    // Typed qint16 like the "kind" column, since QTest rejects a value whose type differs from its
    // column's.
    const qint16 write = Cycle::ParamWrite;
    const qint16 address = Cycle::Address;
    QTest::newRow("echo") << write << offset3 << sealed("01 06 0A 05 00 03")
                          << ReplyVerdict::Confirmed;
    QTest::newRow("echo after noise")
        << write << offset3 << plain("FF 00") + sealed("01 06 0A 05 00 03")
        << ReplyVerdict::Confirmed;
    QTest::newRow("echo of another value")
        << write << offset3 << sealed("01 06 0A 05 00 02") << ReplyVerdict::Mismatch;
    QTest::newRow("echo of another register")
        << write << offset3 << sealed("01 06 0A 04 00 03") << ReplyVerdict::Mismatch;
    QTest::newRow("nothing") << write << offset3 << QByteArray() << ReplyVerdict::NoReply;
    QTest::newRow("cut short") << write << offset3 << plain("01 06 0A 05")
                               << ReplyVerdict::Incomplete;
    QTest::newRow("bad CRC") << write << offset3 << plain("01 06 0A 05 00 03 00 00")
                             << ReplyVerdict::BadCrc;
    // 86 is function 06 with the high bit set, the Modbus mark of an exception; 02 is its code.
    QTest::newRow("exception") << write << offset3 << sealed("01 86 02") << ReplyVerdict::Exception;
    QTest::newRow("another sensor")
        << write << offset3 << sealed("02 06 0A 05 00 03") << ReplyVerdict::WrongAddress;
    // The kind decides here: a parameter write answered from another address is WrongAddress, but
    // an address change may be answered from the new address, 5, or the old one, 1. The 7 further
    // down is neither.
    QTest::newRow("address: short answer from the new address")
        << address << toAddress5 << sealed("05 06 01 05") << ReplyVerdict::Confirmed;
    QTest::newRow("address: the usual echo")
        << address << toAddress5 << sealed("01 06 0B 00 00 05") << ReplyVerdict::Confirmed;
    QTest::newRow("address: answer from yet another address")
        << address << toAddress5 << sealed("07 06 01 07") << ReplyVerdict::WrongAddress;
    QTest::newRow("address: nothing")
        << address << toAddress5 << QByteArray() << ReplyVerdict::NoReply;
}

void tst_sessionrecorder::writeVerdict() {
    QFETCH(qint16, kind);
    QFETCH(modbus::Request, request);
    QFETCH(QByteArray, reply);
    QFETCH(ReplyVerdict, verdict);
    // The qualifier is needed because the slot of the same name hides the free function inside the
    // class.
    QCOMPARE(phcom::writeVerdict(exchangeOf(kind, request, reply)), verdict);
}

void tst_sessionrecorder::trendPictureDrawsEachChannel() {
    QVERIFY(trendPng({}).isEmpty());

    const QDateTime start(QDate(2025, 6, 1), QTime(10, 0), Qt::UTC);
    std::vector<TrendPoint> both;
    std::vector<TrendPoint> phOnly;
    for (int i = 0; i <= 120; ++i) {
        const double ph = 7.0 + 0.5 * std::sin(i / 10.0);
        // The mV curve mirrors the pH curve: pH 7.5 gives about 470 mV and pH 6.5 about 530.
        both.push_back({start.addSecs(i), ph, 500 + 59.16 * (7 - ph)});
        phOnly.push_back({start.addSecs(i), ph, std::nullopt});
    }
    const QSize size(760, 280);
    // Columns 53 to 698 and rows 27 to 248, so that nothing drawn in the margins is counted.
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
    // trendPng() was given no size, so this also holds it to 760 by 280 by itself.
    QCOMPARE(decoded.size(), size);
}

// Readings for a minute, a pause of ten minutes (cyclic reading stopped), readings for another
// minute: no line is drawn across the pause.
void tst_sessionrecorder::trendPictureBreaksAtPauses() {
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
    // Assumes that the time axis runs exactly from the first point to the last, 720 s over 648
    // pixels or 0.9 a second: 10 s falls on column 61, 200 s on 232 and 500 s on 502. The pause
    // lasts from 60 s to 660 s, so the area checked keeps well clear of its ends.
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
void tst_sessionrecorder::trendPictureBandsFoldedReadings() {
    const QDateTime start(QDate(2025, 6, 1), QTime(10, 0), Qt::UTC);
    std::vector<commissioning::TrendSpan> spans;
    for (int s = 0; s < 3 * 3600; s += 10) {
        if (s >= 3600 && s < 2 * 3600)
            continue;
        // The last span before the raw readings ends at 10,799 s, one second before the first of
        // them, so the skipped hour is the only pause.
        spans.push_back({start.addSecs(s), start.addSecs(s + 9), 10, {6.5, 7.5, 7.0, 10}, {}});
    }
    std::vector<TrendPoint> points;
    for (int s = 3 * 3600; s <= 4 * 3600; ++s)
        points.push_back({start.addSecs(s), 8.0, std::nullopt});
    const QSize size(760, 280);
    const QImage image = trendImage(spans, points, size);
    const int plotLeft = 52;
    const double plotWidth = size.width() - 112;
    // An hour is 162 pixels, so a span of 10 s is less than half a pixel wide.
    const auto columnAt = [&](double hours) { return plotLeft + int(plotWidth * hours / 4); };
    const auto area = [&](double fromHours, double toHours) {
        return QRect(columnAt(fromHours), 27, columnAt(toHours) - columnAt(fromHours),
                     size.height() - 58);
    };
    QColor pale = kPhLine;
    pale.setAlpha(70);
    // The line's colour at alpha 70 blended over white, channel by channel: red is 255 - 70/255 *
    // (255 - 42), about 197, and the whole comes to about (197, 211, 224). That is too light for
    // pixelsOf() to take for the line.
    const QColor band = QColor::fromRgbF(1 - pale.alphaF() * (1 - pale.redF()),
                                         1 - pale.alphaF() * (1 - pale.greenF()),
                                         1 - pale.alphaF() * (1 - pale.blueF()));
    // The band's colour exactly (the grid's grey is near it).
    const auto bandPixels = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The comparison adds 1 or 0. The 3 levels allow for rounding; translucent pieces
                // laid over each other would come out darker and not count.
                n += qAbs(c.red() - band.red()) <= 3 && qAbs(c.green() - band.green()) <= 3 &&
                     qAbs(c.blue() - band.blue()) <= 3;
            }
        }
        return n;
    };
    // The area is 129 by 222 pixels, so the band must fill more than about a sixth of it. The
    // tenth of an hour left off at either end keeps the edges out.
    QVERIFY(bandPixels(area(0.1, 0.9)) > 5000);
    QVERIFY(pixelsOf(image, kPhLine, area(0.1, 0.9)) > 100);
    QVERIFY(bandPixels(area(2.1, 2.9)) > 5000);
    QCOMPARE(bandPixels(area(1.1, 1.9)), 0);
    QCOMPARE(pixelsOf(image, kPhLine, area(1.1, 1.9)), 0);
    // Readings not folded into spans get a line but no band.
    QCOMPARE(bandPixels(area(3.1, 3.9)), 0);
    QVERIFY(pixelsOf(image, kPhLine, area(3.1, 3.9)) > 100);
    // Spans alone, with no raw points after them, must still give a picture.
    QVERIFY(!trendPng(spans, {}).isEmpty());
}

QTEST_MAIN(tst_sessionrecorder)
#include "tst_sessionrecorder.moc"
