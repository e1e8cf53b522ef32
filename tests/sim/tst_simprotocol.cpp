// The virtual sensor's Modbus behaviour as a pure request -> reply function, its framing of
// the received byte stream, and its measurement model.

#include "sim/model.h"
#include "sim/slave.h"
#include "tests/support/simtestutil.h"

#include <QTest>
#include <algorithm>
#include <cmath>

using namespace phcom::sim;
using namespace phcom::simtest;

namespace {

// A sensor whose measurement registers are predictable: pH 7.00 exactly, so 700, 500 mV,
// AD 13107 (500 mV of 2500 mV full scale), 101.32 kPa.
SensorState frozenSensor(int address = 1) {
    // Measurement requests take a new sample, so an unfrozen model would move between calls.
    // Frozen at pH 7.00, the registers hold 700, 500, 13107 and 10132, then the calibration
    // defaults 10000, 0 and 10000, and tests can compare whole replies byte for byte.
    SensorState s;
    s.address = address;
    s.model.setFrozen(true);
    s.model.setSolutionPh(7.0);
    return s;
}

// The offset is signed in meaning but travels in an unsigned register, so the cast keeps its two's
// complement bits: -1 becomes 0xFFFF and -250 becomes 65286.
Calibration calibration(std::uint16_t acid, int offsetMv, std::uint16_t alkaline) {
    return {acid, static_cast<std::uint16_t>(offsetMv), alkaline};
}

} // namespace

// Qt Test runs each slot that has a matching _data function once per table row. Every test builds
// its own SensorState, model or splitter, so no state passes from one row to the next.
class TestSimProtocol : public QObject {
    Q_OBJECT

  private slots:
    void replies_data();
    void replies();
    void writesAreReadBack_data();
    void writesAreReadBack();
    void addressChangeMovesTheSensor();
    void addressQueryAnswersWhateverTheAddress_data();
    void addressQueryAnswersWhateverTheAddress();
    void broadcastWriteIsCarriedOutSilently();
    void readOfMeasurementsTakesASample();

    void splitter_data();
    void splitter();

    void modelStaysInRange_data();
    void modelStaysInRange();
    void modelDriftsAndIsReproducible();
    void calibrationMovesReportedPh_data();
    void calibrationMovesReportedPh();
};

// Each row sends one request to a fresh sensor at the given address. The expected disposition is
// kept as an int so that the column needs no metatype for the enum.
void TestSimProtocol::replies_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("request"); // without CRC
    QTest::addColumn<bool>("goodCrc");
    QTest::addColumn<int>("disposition");
    QTest::addColumn<QString>("reply"); // without CRC; empty: silent

    const int ok = int(Disposition::Answered), exc = int(Disposition::Exception);
    // The explicit reference return type matters: without it the lambda would return QTestData by
    // value, and the columns have to be streamed into the row that Qt Test itself keeps.
    auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
    // The reply is address, function, byte count 6, then three big-endian registers: 0x02BC is
    // 700, 0x01F4 is 500 and 0x3333 is 13107.
    row("read 3 measurements") << 1 << "01 03 00 00 00 03" << true << ok
                               << "01 03 06 02 BC 01 F4 33 33";
    // Seven registers make 14 data bytes, hence 0x0E. After the three measurements come 0x2794,
    // which is 10132 for the pressure, and the calibration defaults 10000, 0 and 10000.
    row("read all 7") << 1 << "01 03 00 00 00 07" << true << ok
                      << "01 03 0E 02 BC 01 F4 33 33 27 94 27 10 00 00 27 10";
    row("read register 4") << 1 << "01 03 00 04 00 01" << true << ok << "01 03 02 27 10";
    row("read registers 5-6") << 1 << "01 03 00 05 00 02" << true << ok << "01 03 04 00 00 27 10";
    row("read at own address 35") << 35 << "23 03 00 06 00 01" << true << ok << "23 03 02 27 10";
    // An exception reply carries the function with its top bit set, 0x03 becoming 0x83, and then
    // the exception code. Code 3 stands for a bad count here, code 2 for a bad register.
    row("read count 0") << 1 << "01 03 00 00 00 00" << true << exc << "01 83 03";
    // 0x7E is 126, one above the Modbus limit of 125 registers. Such a read would also run past
    // register 6, so code 3 rather than 2 shows that the count is judged before the range.
    row("read count 126") << 1 << "01 03 00 00 00 7E" << true << exc << "01 83 03";
    // The start is valid but the end is not: 5 + 3 = 8, while there are 7 registers. The whole
    // read is refused rather than cut short.
    row("read past register 6") << 1 << "01 03 00 05 00 03" << true << exc << "01 83 02";
    row("read register 7") << 1 << "01 03 00 07 00 01" << true << exc << "01 83 02";
    // 0xFFFF + 1 wraps to 0 in 16 bits, so a range check done in that width would accept this
    // request.
    row("read register 0xFFFF") << 1 << "01 03 FF FF 00 01" << true << exc << "01 83 02";
    row("function 4") << 1 << "01 04 00 00 00 03" << true << exc << "01 84 01";
    row("function 0") << 1 << "01 00 00 00 00 03" << true << exc << "01 80 01";
    // Calibration is read at registers 4 to 6 but written at 0x0A04 to 0x0A06. The rows for
    // 0x0A03, 0x0A07 and 0x0004 below pin both ends of that window and show that the read address
    // cannot be written.
    row("write 0x0A04 echoed") << 1 << "01 06 0A 04 27 10" << true << ok << "01 06 0A 04 27 10";
    row("write 0x0A05 -1 echoed") << 1 << "01 06 0A 05 FF FF" << true << ok << "01 06 0A 05 FF FF";
    row("write 0x0A06 echoed") << 1 << "01 06 0A 06 C3 50" << true << ok << "01 06 0A 06 C3 50";
    row("write 0x0A03") << 1 << "01 06 0A 03 00 01" << true << exc << "01 86 02";
    row("write 0x0A07") << 1 << "01 06 0A 07 00 01" << true << exc << "01 86 02";
    row("write register 4 directly") << 1 << "01 06 00 04 27 10" << true << exc << "01 86 02";
    // An address change is not echoed like other writes. The reply already comes from the new
    // address and has the short form address, 06, 01, address.
    row("address change to 2") << 1 << "01 06 0B 00 00 02" << true << ok << "02 06 01 02";
    row("address change to 247") << 1 << "01 06 0B 00 00 F7" << true << ok << "F7 06 01 F7";
    row("address change to 0") << 1 << "01 06 0B 00 00 00" << true << exc << "01 86 03";
    row("address change to 248") << 1 << "01 06 0B 00 00 F8" << true << exc << "01 86 03";
    // 0x0102 is 258, yet its low byte alone would be the valid address 2. The row fails if the
    // value is cut to 8 bits before the check against 1 to 247.
    row("address change to 0x0102") << 1 << "01 06 0B 00 01 02" << true << exc << "01 86 03";
    // 0xFA is 250, outside the range a sensor can be given. It works as a common address for
    // function 0x25, and the reply names the sensor's real address both as sender and as data.
    row("address query") << 1 << "FA 25 02 00 00 01" << true << ok << "01 25 01 01";
    row("function 0x25 at own address") << 9 << "09 25 02 00 00 01" << true << ok << "09 25 01 09";
    row("other address") << 1 << "02 03 00 00 00 03" << true << int(Disposition::OtherAddress)
                         << "";
    // 0xFA is accepted for the address query alone; a read sent there is treated as meant for
    // another device and gets no exception.
    row("other function to 0xFA") << 1 << "FA 03 00 00 00 03" << true
                                  << int(Disposition::OtherAddress) << "";
    row("bad crc") << 1 << "01 03 00 00 00 03" << false << int(Disposition::BadCrc) << "";
    row("bad crc on address query")
        << 1 << "FA 25 02 00 00 01" << false << int(Disposition::BadCrc) << "";
    row("broadcast read") << 1 << "00 03 00 00 00 03" << true << int(Disposition::Broadcast) << "";
}

void TestSimProtocol::replies() {
    QFETCH(int, address);
    QFETCH(QString, request);
    QFETCH(bool, goodCrc);
    QFETCH(int, disposition);
    QFETCH(QString, reply);

    SensorState s = frozenSensor(address);
    Bytes frame = frameOf(request);
    // Changing a single bit of the last CRC byte leaves address, function and data intact, so the
    // checksum is the sole reason for the refusal.
    if (!goodCrc)
        frame.back() ^= 0x40;
    const Response r = respond(s, frame);
    QCOMPARE(int(r.disposition), disposition);
    // Silence is compared as an empty string and not passed through frameOf, whose job is to add a
    // CRC.
    QCOMPARE(hexOf(r.reply), reply.isEmpty() ? QString() : hexOf(frameOf(reply)));
}

// Three registers times five values give 15 rows. The values take in both ends of the 16-bit
// range, the default 10000, and 55536, which is -10000 when read as a signed offset.
void TestSimProtocol::writesAreReadBack_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("value");
    for (int row = 0; row < 3; ++row)
        for (int value : {0, 1, 10000, 55536, 65535})
            QTest::addRow("0x0A0%d = %d", 4 + row, value) << row << value;
}

void TestSimProtocol::writesAreReadBack() {
    QFETCH(int, row);
    QFETCH(int, value);
    SensorState s = frozenSensor();
    // Each byte is padded to two hex digits. For row 1 and value 55536, which is 0xD8F0, the text
    // is "01 06 0A 05 d8 f0".
    const Bytes write = frameOf(QStringLiteral("01 06 0A %1 %2 %3")
                                    .arg(4 + row, 2, 16, QLatin1Char('0'))
                                    .arg(value >> 8, 2, 16, QLatin1Char('0'))
                                    .arg(value & 0xFF, 2, 16, QLatin1Char('0')));
    QCOMPARE(hexOf(respond(s, write).reply), hexOf(write));
    // The read uses register 4 + row, not the 0x0A0x address just written, so it proves that both
    // addresses reach the same storage.
    Bytes read{1, 3, 0, static_cast<std::uint8_t>(4 + row), 0, 1};
    phcom::modbus::appendCrc(read);
    const Bytes reply = respond(s, read).reply;
    // Seven bytes are address, function, byte count, two data bytes and two of CRC. The size is
    // checked first because the next line indexes into the reply.
    QCOMPARE(reply.size(), std::size_t(7));
    QCOMPARE(reply[3] << 8 | reply[4], value);
    QCOMPARE(int(s.registers()[4 + row]), value);
    // The other two calibration registers keep their defaults.
    for (int other = 0; other < 3; ++other)
        if (other != row)
            QCOMPARE(int(s.registers()[4 + other]), other == 1 ? 0 : 10000);
}

// The steps share one sensor and depend on their order: the move to 5 has to happen before the old
// address goes quiet and the new one answers.
void TestSimProtocol::addressChangeMovesTheSensor() {
    SensorState s = frozenSensor(1);
    QCOMPARE(hexOf(respond(s, frameOf("01 06 0B 00 00 05")).reply), hexOf(frameOf("05 06 01 05")));
    QCOMPARE(s.address, 5);
    QCOMPARE(int(respond(s, frameOf("01 03 00 00 00 01")).disposition),
             int(Disposition::OtherAddress));
    QCOMPARE(hexOf(respond(s, frameOf("05 03 00 04 00 01")).reply),
             hexOf(frameOf("05 03 02 27 10")));
    // The address query reports the current address, 5, and not the one the sensor was created
    // with.
    QCOMPARE(hexOf(respond(s, frameOf("FA 25 02 00 00 01")).reply), hexOf(frameOf("05 25 01 05")));
    // A refused address leaves it where it was.
    QCOMPARE(hexOf(respond(s, frameOf("05 06 0B 00 00 F8")).reply), hexOf(frameOf("05 86 03")));
    QCOMPARE(s.address, 5);
}

void TestSimProtocol::addressQueryAnswersWhateverTheAddress_data() {
    QTest::addColumn<int>("address");
    // The list holds both ends of the valid range, 1 and 247, and some addresses between them.
    for (int a : {1, 2, 35, 36, 200, 247})
        QTest::addRow("%d", a) << a;
}

void TestSimProtocol::addressQueryAnswersWhateverTheAddress() {
    QFETCH(int, address);
    SensorState s = frozenSensor(address);
    const Response r = respond(s, frameOf("FA 25 02 00 00 01"));
    // The cast is needed because braces do not allow a run-time int to narrow to a byte.
    const auto a = static_cast<std::uint8_t>(address);
    Bytes expected{a, 0x25, 0x01, a};
    phcom::modbus::appendCrc(expected);
    QCOMPARE(hexOf(r.reply), hexOf(expected));
}

// A broadcast goes to all devices at once, so nobody may answer. The effect of the write has to be
// looked up in the registers: 0x000C arrives as 12 in register 5.
void TestSimProtocol::broadcastWriteIsCarriedOutSilently() {
    SensorState s = frozenSensor(3);
    const Response r = respond(s, frameOf("00 06 0A 05 00 0C"));
    QCOMPARE(int(r.disposition), int(Disposition::Broadcast));
    QVERIFY(r.reply.empty());
    QCOMPARE(int(s.registers()[5]), 12);
}

void TestSimProtocol::readOfMeasurementsTakesASample() {
    SensorState s;
    // This model is left unfrozen, so a new sample shows up as changed registers. The fixed seed
    // gives the same sequence on each run.
    s.model = MeasurementModel(42);
    const auto before = s.registers();
    respond(s, frameOf("01 03 00 04 00 03")); // calibration only: no new sample
    QCOMPARE(s.registers(), before);
    respond(s, frameOf("01 03 00 00 00 03"));
    QVERIFY(s.registers() != before);
    // A pinned register keeps its value whatever the model does.
    QVERIFY(s.setRegister(1, 4321));
    // The read takes a new sample again, yet register 1 keeps 4321, so the pin outlasts sampling.
    // Index 7 below is refused because the registers end at 6.
    respond(s, frameOf("01 03 00 00 00 03"));
    QCOMPARE(int(s.registers()[1]), 4321);
    QVERIFY(!s.setRegister(7, 1));
}

void TestSimProtocol::splitter_data() {
    // Each step: bytes arriving ("" for none), then the time in ms at which they arrive
    // and the splitter is asked for what it has. Expected: the chunks that came out by then,
    // each as hex, separated by " | ".
    QTest::addColumn<QStringList>("arrivals");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QStringList>("expected");

    // hexOf writes two digits per byte with a space between, so n bytes take 3n - 1 characters.
    // The slicing and joining below rely on that layout.
    const QString a = hexOf(frameOf("01 03 00 00 00 03"));
    const QString b = hexOf(frameOf("01 06 0A 04 27 10"));
    // Function 16 has a variable length: the byte count 04 says that four data bytes follow, which
    // makes 11 bytes and, with the CRC, 13. The splitter has to work out that length to know where
    // the frame ends.
    const QString w = hexOf(frameOf("01 10 0A 04 00 02 04 27 10 00 00"));
    QString bad = a;
    bad.replace(bad.size() - 2, 2, QStringLiteral("00"));

    QTest::newRow("one request, no waiting") << QStringList{a} << QList<int>{0} << QStringList{a};
    QTest::newRow("two back to back in one read")
        << QStringList{a + " " + b} << QList<int>{0} << QStringList{a + " | " + b};
    // left(11) is the first four bytes, and mid(12) skips the space after them. The 1 ms gap is
    // shorter than the 2 ms silence, so the pieces are joined.
    QTest::newRow("request in two pieces")
        << QStringList{a.left(11), a.mid(12)} << QList<int>{0, 1} << QStringList{"", a};
    // The noise comes out as a chunk of its own, without waiting for silence, because a request
    // with a matching CRC follows it.
    QTest::newRow("noise before a request")
        << QStringList{"FF 00 55 " + a} << QList<int>{0} << QStringList{"FF 00 55 | " + a};
    QTest::newRow("bad crc then a request")
        << QStringList{bad + " " + b} << QList<int>{0} << QStringList{bad + " | " + b};
    // Nothing behind the damaged frame shows where it ends, so it is held at 0 ms and given up at
    // 5 ms, once the 2 ms silence has passed.
    QTest::newRow("bad crc alone waits for the silence")
        << QStringList{bad, ""} << QList<int>{0, 5} << QStringList{"", bad};
    QTest::newRow("piece, silence, then a request")
        << QStringList{"01 03 00", "", a} << QList<int>{0, 5, 6} << QStringList{"", "01 03 00", a};
    QTest::newRow("write of 2 registers (function 16)")
        << QStringList{w} << QList<int>{0} << QStringList{w};
}

void TestSimProtocol::splitter() {
    QFETCH(QStringList, arrivals);
    QFETCH(QList<int>, times);
    QFETCH(QStringList, expected);

    FrameSplitter splitter(std::chrono::microseconds(2000));
    // Time is handed to the splitter as an argument, so the test simulates silence without
    // sleeping. The times in the table are offsets from this point.
    const auto t0 = FrameSplitter::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < arrivals.size(); ++i) {
        const auto now = t0 + std::chrono::milliseconds(times[i]);
        // Steps with "" feed no bytes at a later time. They must not count as an arrival, or the
        // silence would start again and the held bytes would not come out.
        splitter.feed(bytesOf(arrivals[i]), now);
        QStringList out;
        while (auto chunk = splitter.next(now))
            out << hexOf(*chunk);
        QCOMPARE(out.join(QStringLiteral(" | ")), expected[i]);
    }
    // After the last step nothing may be left over; otherwise bytes would have been swallowed
    // without appearing in a chunk.
    QCOMPARE(splitter.pending(), std::size_t(0));
}

void TestSimProtocol::modelStaysInRange_data() {
    QTest::addColumn<double>("centre");
    QTest::addColumn<int>("acid");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("alkaline");
    QTest::newRow("neutral, factory calibration") << 7.0 << 10000 << 0 << 10000;
    QTest::newRow("acid edge") << 0.2 << 10000 << 0 << 10000;
    QTest::newRow("alkaline edge") << 13.8 << 10000 << 0 << 10000;
    // Coefficients are in units of 1/10000, so 50000 means a factor of 5. Together with the large
    // offsets, these rows push the computed pH far past the scale to test the clamping.
    QTest::newRow("steep acid, large offset") << 1.0 << 50000 << 250 << 10000;
    QTest::newRow("steep alkaline, negative offset") << 13.0 << 10000 << -250 << 65535;
    QTest::newRow("zero coefficients") << 3.0 << 0 << 0 << 0;
    QTest::newRow("offset -32768") << 12.0 << 65535 << -32768 << 65535;
}

void TestSimProtocol::modelStaysInRange() {
    QFETCH(double, centre);
    QFETCH(int, acid);
    QFETCH(int, offset);
    QFETCH(int, alkaline);
    const Calibration cal = calibration(acid, offset, alkaline);
    MeasurementModel m(7);
    m.setSolutionPh(centre);
    for (int i = 0; i < 5000; ++i) {
        m.step();
        const double ph = m.solutionPh();
        QVERIFY2(ph >= 0.0 && ph <= 14.0, qPrintable(QString::number(ph)));
        const Readings r = m.read(cal);
        QVERIFY2(r.ph100 <= 1400, qPrintable(QString::number(r.ph100)));
        // The electrode follows the Nernst slope around the bias, with at most 0.3 mV noise.
        const double e = MeasurementModel::kBias + MeasurementModel::kNernstSlope * (7.0 - ph);
        // The limit of 0.8 mV is the 0.3 mV of noise plus 0.5 mV for rounding to a whole
        // millivolt.
        QVERIFY2(std::abs(r.millivolts - e) <= 0.8, qPrintable(QString::number(r.millivolts)));
        // At pH 0 the electrode gives 500 + 7 × 59.16 = 914.12 mV and at pH 14 it gives 85.88 mV;
        // the bounds leave room for noise. In the AD check below, one millivolt is 26.2 counts, so
        // half a millivolt of rounding is 13.1 counts, and half a count more still fits within 14.
        QVERIFY(r.millivolts >= 85 && r.millivolts <= 915);
        // AD is linear in the voltage: 65535 counts for 2500 mV.
        QVERIFY2(std::abs(r.ad - r.millivolts * 65535.0 / 2500.0) <= 14,
                 qPrintable(QString::number(r.ad)));
        // The pressure may stray 0.50 kPa to either side of 101.32 kPa, in units of 0.01 kPa.
        QVERIFY(r.pressure >= 10082 && r.pressure <= 10182);
    }
}

void TestSimProtocol::modelDriftsAndIsReproducible() {
    MeasurementModel a(11), b(11), c(12);
    // The two start at the opposite ends of the scale, so the first sample replaces both.
    double lo = 14, hi = 0;
    bool differs = false;
    for (int i = 0; i < 600; ++i) {
        a.step();
        b.step();
        c.step();
        // While no difference has been found, a is read twice per step and b once. The equality
        // therefore relies on read() leaving the random sequence untouched; step() alone may
        // advance it.
        QCOMPARE(a.read({}).registers(), b.read({}).registers());
        differs = differs || a.read({}).registers() != c.read({}).registers();
        lo = std::min(lo, a.solutionPh());
        hi = std::max(hi, a.solutionPh());
    }
    QVERIFY(differs);
    // A slow swing around 7: over one period it moves well away from 7, but not far.
    QVERIFY2(hi - lo > 1.0 && lo > 5.5 && hi < 8.5,
             qPrintable(QStringLiteral("%1..%2").arg(lo).arg(hi)));

    // Freezing stops step() from moving the model but does not block setSolutionPh(), which is
    // called afterwards and still takes effect.
    MeasurementModel frozen(11);
    frozen.setFrozen(true);
    frozen.setSolutionPh(4.0);
    const auto first = frozen.read({}).registers();
    for (int i = 0; i < 10; ++i)
        frozen.step();
    QCOMPARE(frozen.read({}).registers(), first);
    QCOMPARE(int(first[0]), 400);
    QCOMPARE(int(first[1]), 677); // 500 + 3 × 59.16 = 677.48
}

void TestSimProtocol::calibrationMovesReportedPh_data() {
    QTest::addColumn<double>("solution");
    QTest::addColumn<int>("acid");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("alkaline");
    QTest::addColumn<int>("expected"); // register 0
    QTest::newRow("factory calibration, acid") << 4.0 << 10000 << 0 << 10000 << 400;
    QTest::newRow("factory calibration, alkaline") << 10.0 << 10000 << 0 << 10000 << 1000;
    QTest::newRow("acid coefficient 1.2 spreads acid") << 4.0 << 12000 << 0 << 10000 << 340;
    QTest::newRow("acid coefficient 0.5 narrows acid") << 4.0 << 5000 << 0 << 10000 << 550;
    QTest::newRow("acid coefficient leaves alkaline") << 10.0 << 12000 << 0 << 10000 << 1000;
    QTest::newRow("alkaline coefficient 1.2 spreads alkaline")
        << 10.0 << 10000 << 0 << 12000 << 1060;
    QTest::newRow("alkaline coefficient leaves acid") << 4.0 << 10000 << 0 << 12000 << 400;
    QTest::newRow("coefficients leave neutral") << 7.0 << 20000 << 0 << 2000 << 700;
    // The register holds whole millivolts: 59 / 59.16 is 0.997 pH, so the result 7.997 rounds to
    // 800.
    QTest::newRow("offset +59.16 mV raises one pH") << 7.0 << 10000 << 59 << 10000 << 800;
    QTest::newRow("offset -59 mV lowers one pH") << 7.0 << 10000 << -59 << 10000 << 600;
    // 250 mV adds about 4.2 pH, so 13.5 would become 17.7 and is held at 14.00.
    QTest::newRow("offset clamps at 14") << 13.5 << 10000 << 250 << 10000 << 1400;
    QTest::newRow("offset clamps at 0") << 0.5 << 10000 << -250 << 10000 << 0;
}

void TestSimProtocol::calibrationMovesReportedPh() {
    QFETCH(double, solution);
    QFETCH(int, acid);
    QFETCH(int, offset);
    QFETCH(int, alkaline);
    QFETCH(int, expected);
    MeasurementModel m;
    m.setFrozen(true);
    m.setSolutionPh(solution);
    // The model is frozen, so the second read below, with the default calibration, sees the same
    // electrode voltage and can be compared exactly.
    const Readings r = m.read(calibration(acid, offset, alkaline));
    QCOMPARE(int(r.ph100), expected);
    // The electrode itself does not care about the calibration.
    QCOMPARE(r.millivolts, m.read({}).millivolts);
}

// The generated main makes an application object without a GUI, so no display is needed. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestSimProtocol)
#include "tst_simprotocol.moc"
