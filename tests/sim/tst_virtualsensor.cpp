// The virtual sensor on a real pseudo-terminal: what a serial program on the other side
// sees, faults, pacing, hang-up and coming back.

#include "sim/virtualsensor.h"
#include "tests/support/simtestutil.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>

using namespace phcom::sim;
using namespace phcom::simtest;
using std::chrono::milliseconds;

namespace {

// This is the longest a test waits for the sensor before it counts as failed, not a delay added to
// each step.
constexpr milliseconds kWait(3000);

// The reply of a frozen sensor at address 1 to a read of registers 0..2.
const QString kRead3 = QStringLiteral("01 03 00 00 00 03");
// With its CRC this reply is 11 bytes long, the number the readExactly() calls and the timing
// tests count on.
const QString kReply3 = QStringLiteral("01 03 06 02 BC 01 F4 33 33");

// Without pacing and turnaround delay a reply goes out at once, and the frozen model makes its
// bytes predictable. Tests about timing or changing values turn the matching option back on.
SensorOptions quickOptions() {
    SensorOptions o;
    o.pacing = false;
    o.turnaroundMs = 0;
    o.frozen = true;
    return o;
}

// A running sensor and the tool's side of its line.
struct Bench {
    // The port is opened after a successful start, since devicePath() is needed for it. A failure
    // of either leaves started false, which tests check before they use the bench.
    explicit Bench(SensorOptions o = quickOptions()) : sensor(std::move(o)) {
        started = sensor.start() && port.open(sensor.devicePath());
    }
    // Sends one frame and returns every byte the sensor wrote in answer.
    Bytes ask(const Bytes& frame) {
        // The target has to be worked out before writing. If the counter were read afterwards, the
        // sensor might already have counted this frame, and the wait would be for one that never
        // comes.
        const auto n = sensor.counters().requests + 1;
        // A failed write or a timeout also gives an empty result, just like a silent sensor. Tests
        // that expect silence can tell them apart by the log or the counters.
        if (!port.write(frame) || !sensor.waitForRequests(n, kWait))
            return {};
        // Frames that get no answer are counted as well, so silence is noticed without waiting for
        // a timeout. Reading here relies on the reply being written before the request is counted.
        return port.readAvailable();
    }
    Bytes ask(const QString& hex) { return ask(frameOf(hex)); }

    // Members are destroyed in reverse order, so the port closes before the sensor behind it goes
    // away.
    VirtualSensor sensor;
    LinePort port;
    bool started = false;
};

// lstat looks at the link itself. stat would follow it and fail for a link whose terminal is gone,
// so a leftover link would go unnoticed. A missing path gives false.
bool isLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

// Each test, and each row of a table, starts its own sensor, so counters begin at zero and address
// changes or faults do not carry over.
class TestVirtualSensor : public QObject {
    Q_OBJECT

  private slots:
    void answersOverThePty();
    void addressChangeOverThePty();
    void staysSilent_data();
    void staysSilent();
    void backToBackRequests();
    void floodTakenInBoundedPieces();
    void adoptsAPty();
    void servesASerialDevice();
    void survivesThePortBeingReopened();
    void faults_data();
    void faults();
    void faultRates();
    void hangUpAndComeBack();
    void reconnectsByItself();
    void pacedReplyArrivesOverTime();
    void adapterHandsReplyOverInBursts();
    void registersApi();
};

void TestVirtualSensor::answersOverThePty() {
    Bench b;
    QVERIFY2(b.started, b.sensor.lastError().c_str());
    QCOMPARE(hexOf(b.ask(kRead3)), hexOf(frameOf(kReply3)));
    QCOMPARE(hexOf(b.ask("01 06 0A 05 00 1E")), hexOf(frameOf("01 06 0A 05 00 1E")));
    // 0x001E is 30. The value is checked twice, through the API here and over the line in the next
    // read.
    QCOMPARE(int(b.sensor.reg(5)), 30);
    QCOMPARE(hexOf(b.ask("01 03 00 05 00 01")), hexOf(frameOf("01 03 02 00 1E")));
    QCOMPARE(hexOf(b.ask("FA 25 02 00 00 01")), hexOf(frameOf("01 25 01 01")));

    const std::vector<Exchange> log = b.sensor.log();
    QCOMPARE(log.size(), std::size_t(4));
    QCOMPARE(hexOf(log[0].request), hexOf(frameOf(kRead3)));
    QCOMPARE(hexOf(log[0].reply), hexOf(frameOf(kReply3)));
    // Exchanges are numbered from 1, so the entry at position 3 has index 4.
    QCOMPARE(log[3].index, std::uint64_t(4));
    const SensorCounters c = b.sensor.counters();
    QCOMPARE(c.requests, std::uint64_t(4));
    QCOMPARE(c.replies, std::uint64_t(4));
    QCOMPARE(c.ignored, std::uint64_t(0));
}

void TestVirtualSensor::addressChangeOverThePty() {
    Bench b;
    QVERIFY(b.started);
    // The reply already comes from address 7. The next read to address 1 therefore gets nothing,
    // and ask() returns at once because the ignored frame is counted.
    QCOMPARE(hexOf(b.ask("01 06 0B 00 00 07")), hexOf(frameOf("07 06 01 07")));
    QCOMPARE(b.sensor.address(), 7);
    QCOMPARE(hexOf(b.ask(kRead3)), QString());
    QCOMPARE(hexOf(b.ask("07 03 00 00 00 01")), hexOf(frameOf("07 03 02 02 BC")));
    QCOMPARE(hexOf(b.ask("FA 25 02 00 00 01")), hexOf(frameOf("07 25 01 07")));
}

void TestVirtualSensor::staysSilent_data() {
    QTest::addColumn<QString>("frame"); // complete, CRC included
    QTest::addColumn<int>("disposition");
    const Bytes good = frameOf(kRead3);
    // Six bytes take 17 characters in hex, so this keeps address, function and data and replaces
    // the two CRC bytes with zeros.
    QTest::newRow("bad crc") << hexOf(good).left(17) + " 00 00" << int(Disposition::BadCrc);
    QTest::newRow("other address")
        << hexOf(frameOf("02 03 00 00 00 03")) << int(Disposition::OtherAddress);
    // Two bytes are too short for a frame. They are handed on after the line falls silent and are
    // logged as a bad CRC.
    QTest::newRow("noise") << "55 AA" << int(Disposition::BadCrc);
    QTest::newRow("broadcast write")
        << hexOf(frameOf("00 06 0A 04 00 01")) << int(Disposition::Broadcast);
}

void TestVirtualSensor::staysSilent() {
    QFETCH(QString, frame);
    QFETCH(int, disposition);
    Bench b;
    QVERIFY(b.started);
    // The table holds complete frames, so bytesOf() is used; frameOf() would add a second CRC.
    QCOMPARE(hexOf(b.ask(bytesOf(frame))), QString());
    const std::vector<Exchange> log = b.sensor.log();
    // Dropped frames are logged too, with the bytes as received, and count under both requests and
    // ignored.
    QCOMPARE(log.size(), std::size_t(1));
    QCOMPARE(int(log[0].disposition), disposition);
    QCOMPARE(hexOf(log[0].request), frame);
    QCOMPARE(b.sensor.counters().ignored, std::uint64_t(1));
    QCOMPARE(b.sensor.counters().replies, std::uint64_t(0));
    // And it still answers afterwards.
    QCOMPARE(hexOf(b.ask(kRead3)), hexOf(frameOf(kReply3)));
}

void TestVirtualSensor::backToBackRequests() {
    Bench b;
    QVERIFY(b.started);
    // Both requests go out in a single write, so the sensor has to find the border between them by
    // itself. ask() does not fit here because it waits for one request, not two.
    Bytes two = frameOf(kRead3);
    const Bytes second = frameOf("01 03 00 04 00 01");
    two.insert(two.end(), second.begin(), second.end());
    QVERIFY(b.port.write(two));
    QVERIFY(b.sensor.waitForRequests(2, kWait));
    // The replies have to arrive in the order of the requests, with nothing between them.
    QCOMPARE(hexOf(b.port.readAvailable()),
             hexOf(frameOf(kReply3)) + " " + hexOf(frameOf("01 03 02 27 10")));
}

// A flood of garbage is taken in pieces no larger than what could still hold a frame, however
// much of it waits on the line.
void TestVirtualSensor::floodTakenInBoundedPieces() {
    Bench b;
    QVERIFY(b.started);
    const Bytes block(4096, 0x55);
    std::size_t fed = 0;
    // The line can take less than a whole block, so the loop adds what write() accepted. When
    // nothing was taken it sleeps 1 ms to let the sensor catch up, until 256 KiB have gone in.
    while (fed < 256 * 1024) {
        const ssize_t n = ::write(b.port.fd(), block.data(), block.size());
        if (n > 0)
            fed += std::size_t(n);
        else
            QTest::qSleep(1);
    }
    // Garbage counts as requests as well, so this shows that the sensor has begun cutting the
    // flood into pieces. The short wait after it lets more of them reach the log.
    QTRY_VERIFY_WITH_TIMEOUT(b.sensor.counters().requests > 0, 5000);
    QTest::qWait(100);
    std::size_t largest = 0;
    for (const Exchange& e : b.sensor.log())
        largest = std::max(largest, e.request.size());
    // kMaxHeld is the most the splitter may keep back, so no logged piece may be larger, even
    // though single writes were up to 4096 bytes.
    QVERIFY2(largest <= FrameSplitter::kMaxHeld, qPrintable(QString::number(largest)));
}

void TestVirtualSensor::adoptsAPty() {
    Pty pty;
    QVERIFY(pty.open());
    // The path is copied first because start() takes over the Pty by move, and the moved-from
    // object should not be read afterwards.
    const std::string path = pty.slavePath;
    VirtualSensor sensor(quickOptions());
    QVERIFY(sensor.start(std::move(pty)));
    QCOMPARE(sensor.devicePath(), path);
    LinePort port(path);
    QVERIFY(port.write(frameOf(kRead3)));
    // There is no Bench here to wait for the request counter, so the test reads until the 11 bytes
    // of the reply are there.
    QCOMPARE(hexOf(port.readExactly(11)), hexOf(frameOf(kReply3)));
}

void TestVirtualSensor::servesASerialDevice() {
    // The slave side of a pseudo-terminal stands in for the device; the test plays the tool
    // on the master side. 14400 is not a standard termios rate.
    Pty line;
    QVERIFY(line.open());
    SensorOptions o = quickOptions();
    o.devicePath = line.slavePath;
    // A rate outside the standard termios constants must not make start() fail.
    o.baud = 14400;
    VirtualSensor sensor(o);
    QVERIFY2(sensor.start(), sensor.lastError().c_str());
    QCOMPARE(sensor.devicePath(), line.slavePath);
    const Bytes request = frameOf(kRead3);
    QCOMPARE(::write(line.master, request.data(), request.size()), ssize_t(request.size()));
    // Waiting for the counter first means the reply is already on the line, so the single read()
    // below can pick it up whole.
    QVERIFY(sensor.waitForRequests(1, kWait));
    std::uint8_t buf[64];
    // read() runs while the constructor's arguments are worked out, so buf is filled before it is
    // copied. An error returns -1, which max() turns into an empty result rather than a negative
    // length.
    QCOMPARE(hexOf(Bytes(buf, buf + std::max<ssize_t>(0, ::read(line.master, buf, sizeof buf)))),
             hexOf(frameOf(kReply3)));
}

void TestVirtualSensor::survivesThePortBeingReopened() {
    Bench b;
    QVERIFY(b.started);
    QCOMPARE(hexOf(b.ask(kRead3)), hexOf(frameOf(kReply3)));
    // On Linux, the master side of a pty can report an error once the last slave descriptor is
    // closed. The sensor must not take that for a hang-up: the same path has to open again and the
    // line has to stay up.
    b.port.close();
    QVERIFY(b.port.open(b.sensor.devicePath()));
    QCOMPARE(hexOf(b.ask(kRead3)), hexOf(frameOf(kReply3)));
    QVERIFY(b.sensor.lineUp());
}

void TestVirtualSensor::faults_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("expected"); // a pattern over the reply; see faults()
    const Bytes r = frameOf(kReply3);
    const QString body = hexOf(Bytes(r.begin(), r.end() - 2));
    QTest::newRow("bad-crc") << int(Fault::BadCrc) << body + " ?? ??"; // checked below
    // The CRC is worked out again for address 2, so the frame is valid in itself and can be
    // rejected by its address alone.
    QTest::newRow("wrong-address")
        << int(Fault::WrongAddress) << hexOf(frameOf("02 03 06 02 BC 01 F4 33 33"));
    QTest::newRow("exception") << int(Fault::Exception) << hexOf(frameOf("01 83 04"));
    // Three bytes are cut from the end, the CRC and the last data byte, which leaves 8 of 11.
    QTest::newRow("truncated") << int(Fault::Truncated) << hexOf(Bytes(r.begin(), r.end() - 3));
    QTest::newRow("extra-bytes") << int(Fault::ExtraBytes) << hexOf(r) + " ?? ?? ??";
    QTest::newRow("noise") << int(Fault::Noise) << "?? ?? ?? " + hexOf(r);
    QTest::newRow("no-reply") << int(Fault::NoReply) << QString();
    QTest::newRow("split") << int(Fault::SplitReply) << hexOf(r);
}

void TestVirtualSensor::faults() {
    QFETCH(int, fault);
    QFETCH(QString, expected);
    const Fault kind = Fault(fault);
    SensorOptions o = quickOptions();
    // The pause is long compared with a reply that goes out at once, so the first read sees the
    // first half by itself.
    o.splitPauseMs = 300;
    Bench b(o);
    QVERIFY(b.started);
    const Bytes good = frameOf(kReply3);
    // The name of each fault has to lead back to the same fault.
    QVERIFY(faultFromName(faultName(kind)) == kind);
    b.sensor.injectOnce(kind);

    Bytes got;
    if (kind == Fault::SplitReply) {
        // The first half comes on its own; the rest only after the pause.
        QVERIFY(b.port.write(frameOf(kRead3)));
        got = b.port.readOnce();
        // 11 bytes split in half give 5 and then 6. The request is counted after the second half
        // has gone out, so waiting for it makes the rest readable.
        QCOMPARE(got.size(), std::size_t(5));
        QVERIFY(b.sensor.waitForRequests(1, kWait));
        const Bytes rest = b.port.readAvailable();
        got.insert(got.end(), rest.begin(), rest.end());
    } else {
        got = b.ask(kRead3);
    }
    const QString text = hexOf(got);
    // The lengths have to match before the loop, which uses one index for both strings.
    QCOMPARE(text.size(), expected.size());
    for (int i = 0; i < text.size(); ++i)
        if (expected[i] != QLatin1Char('?'))
            QVERIFY2(text[i] == expected[i], qPrintable(text + " vs " + expected));
    if (kind == Fault::BadCrc) {
        // Both CRC bytes are inverted, so neither can match by chance. The last data byte is at
        // index 8.
        QCOMPARE(got[9], std::uint8_t(good[9] ^ 0xFF));
        QCOMPARE(got[10], std::uint8_t(good[10] ^ 0xFF));
    }
    QCOMPARE(b.sensor.counters().fault(kind), std::uint64_t(1));
    QCOMPARE(int(b.sensor.log().back().fault), fault);
    // The log keeps the bytes as sent, fault included, and not the reply the sensor would have
    // given.
    QCOMPARE(hexOf(b.sensor.log().back().reply), hexOf(got));
    // Once means once.
    QCOMPARE(hexOf(b.ask(kRead3)), hexOf(good));
    QCOMPARE(int(b.sensor.log().back().fault), int(Fault::None));
}

void TestVirtualSensor::faultRates() {
    Bench b;
    QVERIFY(b.started);
    // Each request adds one character, a dot for a reply and an x for none, so a row of requests
    // can be compared as a string.
    auto pattern = [&](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += b.ask(kRead3).empty() ? QLatin1Char('x') : QLatin1Char('.');
        return s;
    };
    b.sensor.setFault(FaultPlan::everyNth(Fault::NoReply, 3));
    QCOMPARE(pattern(7), QStringLiteral("..x..x."));
    // Silent frames (another address) are not replies and do not count.
    QCOMPARE(hexOf(b.ask("02 03 00 00 00 03")), QString());
    // Seven replies have been counted so far, and the frame to address 2 does not add to them. The
    // next is number 8, which is answered, and number 9 is dropped.
    QCOMPARE(pattern(2), QStringLiteral(".x"));
    b.sensor.setFault(FaultPlan::withProbability(Fault::NoReply, 0.0));
    QCOMPARE(pattern(5), QStringLiteral("....."));
    b.sensor.setFault(FaultPlan::withProbability(Fault::NoReply, 1.0));
    QCOMPARE(pattern(5), QStringLiteral("xxxxx"));
    b.sensor.setFault(FaultPlan::withProbability(Fault::NoReply, 0.5));
    // About 20 of 40 should be dropped. The wide limits check that both outcomes occur, not the
    // exact rate.
    const QString half = pattern(40);
    QVERIFY2(half.count(QLatin1Char('x')) > 5 && half.count(QLatin1Char('.')) > 5,
             qPrintable(half));
    b.sensor.setFault({});
    QCOMPARE(pattern(3), QStringLiteral("..."));
    // The 3 are requests 3, 6 and 9 from the first plan and the 5 come from probability 1. The
    // counter keeps its total when the plan is replaced.
    QCOMPARE(b.sensor.counters().fault(Fault::NoReply),
             std::uint64_t(3 + 5 + half.count(QLatin1Char('x'))));
}

void TestVirtualSensor::hangUpAndComeBack() {
    QTemporaryDir dir;
    SensorOptions o = quickOptions();
    o.linkPath = dir.filePath("COM4").toStdString();
    Bench b(o);
    QVERIFY(b.started);
    QVERIFY(isLink(o.linkPath));
    std::vector<std::string> lines;
    std::mutex linesMutex;
    // The callback is set after the first line came up, so it records later changes alone: an
    // empty path for the hang-up and the new path for the reconnect. The mutex guards the list, as
    // the callback may run on another thread.
    b.sensor.setLineCallback([&](const std::string& p) {
        std::lock_guard lock(linesMutex);
        lines.push_back(p);
    });
    const std::string first = b.sensor.devicePath();

    b.sensor.injectOnce(Fault::HangUp);
    QVERIFY(b.port.write(frameOf(kRead3)));
    // The request that triggers the hang-up is still counted and logged, with an empty reply.
    QVERIFY(b.sensor.waitForRequests(1, kWait));
    QVERIFY(b.port.hungUp());
    QVERIFY(!b.sensor.lineUp());
    // While the line is down there is no device, so the path is empty and the link is removed
    // rather than left dangling.
    QCOMPARE(b.sensor.devicePath(), std::string());
    QVERIFY(!isLink(o.linkPath));
    QCOMPARE(b.sensor.counters().fault(Fault::HangUp), std::uint64_t(1));
    QVERIFY(b.sensor.log().back().reply.empty());

    const std::string second = b.sensor.reconnect();
    QVERIFY(!second.empty());
    // The generation counts lines, not hang-ups: start() made the first and reconnect() the
    // second.
    QCOMPARE(b.sensor.lineGeneration(), 2);
    QCOMPARE(QFile::symLinkTarget(QString::fromStdString(o.linkPath)),
             QString::fromStdString(second));
    // Opening by the link shows that a program with a fixed port name finds the new terminal,
    // whatever its path is.
    QVERIFY(b.port.open(o.linkPath));
    QCOMPARE(hexOf(b.ask(kRead3)), hexOf(frameOf(kReply3)));
    {
        std::lock_guard lock(linesMutex);
        QCOMPARE(lines, (std::vector<std::string>{"", second}));
    }

    // hangUp() does the same on request, and stop() removes the link.
    b.sensor.hangUp();
    QVERIFY(b.port.hungUp());
    // The line has to be up again before stop(), otherwise the link would already be gone and its
    // removal would prove nothing.
    QVERIFY(!b.sensor.reconnect().empty());
    QVERIFY(isLink(o.linkPath));
    b.sensor.stop();
    QVERIFY(!isLink(o.linkPath));
    QVERIFY(!b.sensor.running());
}

void TestVirtualSensor::reconnectsByItself() {
    SensorOptions o = quickOptions();
    o.reconnectMs = 10;
    Bench b(o);
    QVERIFY(b.started);
    b.sensor.injectOnce(Fault::HangUp);
    QVERIFY(b.port.write(frameOf(kRead3)));
    QVERIFY(b.port.hungUp());
    QVERIFY(b.sensor.waitForLine(2, kWait));
    QVERIFY(b.port.open(b.sensor.devicePath()));
    QCOMPARE(hexOf(b.ask(kRead3)), hexOf(frameOf(kReply3)));
}

void TestVirtualSensor::pacedReplyArrivesOverTime() {
    SensorOptions o = quickOptions();
    o.pacing = true;
    o.baud = 9600;
    Bench b(o);
    QVERIFY(b.started);
    // At 9600 baud the 11 bytes take over 11 ms to go out, byte by byte: a reader that
    // wakes on the first byte finds fewer than all of them. A reader held up for that long
    // could see them all at once, so a few tries are allowed.
    bool sawPart = false;
    // The loop ends as soon as one read has seen part of a reply. The bytes must be right on each
    // attempt; the timing has to show once.
    for (int attempt = 0; attempt < 3 && !sawPart; ++attempt) {
        QVERIFY(b.port.write(frameOf(kRead3)));
        Bytes got = b.port.readOnce();
        QVERIFY(!got.empty());
        sawPart = got.size() < 11;
        // When the first read already got all 11 bytes, this asks for 0 more.
        const Bytes rest = b.port.readExactly(11 - got.size());
        got.insert(got.end(), rest.begin(), rest.end());
        QCOMPARE(hexOf(got), hexOf(frameOf(kReply3)));
        // The counter runs over the whole test, so attempt 0 waits for 1 request and attempt 2 for
        // 3.
        QVERIFY(b.sensor.waitForRequests(std::uint64_t(attempt + 1), kWait));
    }
    QVERIFY(sawPart);
}

void TestVirtualSensor::adapterHandsReplyOverInBursts() {
    // Like a USB adapter with its latency timer at 20 ms: the 11 bytes (5.7 ms on the line
    // at 19200 baud) are handed over in one burst, 20 ms after the first of them.
    SensorOptions o = quickOptions();
    o.pacing = true;
    o.baud = 19200;
    // The reply takes less time on the line than this latency, so all of it is collected before
    // the hand-over.
    o.adapterLatencyMs = 20;
    Bench b(o);
    QVERIFY(b.started);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(b.port.write(frameOf(kRead3)));
        // One read has to return the full reply. Here a partial read is a failure, the opposite of
        // the paced test without an adapter.
        QCOMPARE(hexOf(b.port.readOnce()), hexOf(frameOf(kReply3)));
        QVERIFY(b.sensor.waitForRequests(std::uint64_t(i + 1), kWait));
    }
}

void TestVirtualSensor::registersApi() {
    SensorOptions o = quickOptions();
    // The model moves in this test, so a reply can match registers() afterwards only if asking for
    // the registers does not take a new sample.
    o.frozen = false;
    o.seed = 99;
    Bench b(o);
    QVERIFY(b.started);
    // What a read returns is what registers() says right after it.
    const Bytes reply = b.ask("01 03 00 00 00 07");
    // Three header bytes, 14 data bytes and the CRC make 19. Register i starts at byte 3 + 2i, so
    // register 2 is in bytes 7 and 8.
    QCOMPARE(reply.size(), std::size_t(19));
    const auto regs = b.sensor.registers();
    for (int i = 0; i < 7; ++i)
        QCOMPARE(int(reply[3 + 2 * i] << 8 | reply[4 + 2 * i]), int(regs[i]));
    // Pinned values go out as they are; calibration set through the API reads back.
    QVERIFY(b.sensor.setRegister(0, 1234));
    QVERIFY(b.sensor.setRegister(6, 20000));
    QVERIFY(!b.sensor.setRegister(7, 1));
    // 1234 is 0x04D2. The measurement read takes a new sample, but the pinned value is what goes
    // out.
    QCOMPARE(hexOf(b.ask("01 03 00 00 00 01")), hexOf(frameOf("01 03 02 04 D2")));
    QCOMPARE(hexOf(b.ask("01 03 00 06 00 01")), hexOf(frameOf("01 03 02 4E 20")));
    b.sensor.unpinRegisters();
    // Once unpinned, register 0 follows the model again. The model swings around pH 7, far from
    // the 12.34 that was pinned.
    QVERIFY(b.sensor.reg(0) != 1234);
    QVERIFY(b.sensor.setAddress(9));
    QVERIFY(!b.sensor.setAddress(248));
    // The refused 248 has not replaced the 9 set just before, and the query sent to 0xFA is
    // answered from there.
    QCOMPARE(hexOf(b.ask("FA 25 02 00 00 01")), hexOf(frameOf("09 25 01 09")));
}

QTEST_GUILESS_MAIN(TestVirtualSensor)
#include "tst_virtualsensor.moc"
