// The verdict on a reply, read against the request it answers: the outcome, what the
// status line says, and how the link statistics count it.

#include "client/judgement.h"
#include "modbus/crc16.h"
#include "modbus/hextext.h"
#include "modbus/rturequest.h"
#include "operations/statustext.h"

#include <QTest>

using namespace phcom;
using namespace std::chrono_literals;

namespace {

// The parse result is dereferenced at once, so the literal must be well-formed hex; spaces between
// bytes are accepted.
std::vector<std::uint8_t> bytes(const char* hex) {
    return *modbus::parseHex(hex);
}

// The bytes with their CRC appended.
std::vector<std::uint8_t> sealedReply(const char* hex) {
    auto b = bytes(hex);
    modbus::appendCrc(b);
    return b;
}

// Takes the request by value, so sealing changes the copy that is returned and not the caller's
// object.
modbus::Request sealedRequest(modbus::Request r) {
    modbus::seal(r);
    return r;
}

} // namespace

Q_DECLARE_METATYPE(phcom::Outcome)

class tst_judgement : public QObject {
    Q_OBJECT
  private slots:
    // Each row breaks one thing and leaves the rest intact, so the expected outcome has a single
    // cause. The yardstick is a reply of 11 bytes: address, function and count, then 3 registers
    // of 2 bytes, then 2 bytes of CRC.
    void replies_data() {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("status");

        auto row = [](const char* name, const std::vector<std::uint8_t>& b, Outcome o,
                      const char* status) {
            QTest::newRow(name) << QByteArray(reinterpret_cast<const char*>(b.data()),
                                              qsizetype(b.size()))
                                << o << QString::fromUtf8(status);
        };
        // A read of 3 registers from station 1.
        row("valid", sealedReply("01 03 06 02 BC 01 F1 32 EC"), Outcome::Ok,
            "应答正确，响应时间 12.5 ms");
        // Flipping every bit of the last byte is certain to spoil the CRC while the length stays
        // at 11.
        auto badCrc = sealedReply("01 03 06 02 BC 01 F1 32 EC");
        badCrc.back() ^= 0xFF;
        row("bad CRC", badCrc, Outcome::BadCrc, "应答CRC校验错误，响应时间 12.5 ms");
        // The CRC is computed over the changed address, so the frame itself is valid and only the
        // sender is wrong.
        row("other address", sealedReply("02 03 06 02 BC 01 F1 32 EC"), Outcome::OtherAddress,
            "应答来自其他地址 2（应为 1），响应时间 12.5 ms");
        row("other function", sealedReply("01 04 06 02 BC 01 F1 32 EC"), Outcome::OtherFunction,
            "应答功能码不符 04（应为 03），响应时间 12.5 ms");
        // Function 0x83 is 0x03 with the top bit set, which marks an exception. The frame has only
        // 5 bytes, yet it must be judged an exception and not a short reply.
        row("exception 02", sealedReply("01 83 02"), Outcome::Exception,
            "设备返回异常 02：非法数据地址，响应时间 12.5 ms");
        row("exception 04", sealedReply("01 83 04"), Outcome::Exception,
            "设备返回异常 04：从站设备故障，响应时间 12.5 ms");
        row("exception undefined", sealedReply("01 83 7F"), Outcome::Exception,
            "设备返回异常 7F：未定义的异常，响应时间 12.5 ms");
        row("short: part of the reply", bytes("01 03 06 02 BC"), Outcome::Short,
            "应答过短：收到 5 字节，应为 11 字节，响应时间 12.5 ms");
        // The frame is complete and its CRC matches, but the length is measured against the 3
        // registers requested: 7 bytes came where 11 were due.
        row("short: a valid frame of one register", sealedReply("01 03 02 02 BC"), Outcome::Short,
            "应答过短：收到 7 字节，应为 11 字节，响应时间 12.5 ms");
        auto longer = sealedReply("01 03 06 02 BC 01 F1 32 EC");
        longer.insert(longer.end(), {0x55, 0xAA});
        row("long: bytes after the reply", longer, Outcome::Long,
            "应答过长：收到 13 字节，应为 11 字节，响应时间 12.5 ms");
        // The extra bytes stand in front of an intact reply, so the verdict has to find the frame
        // at offset 3 and count what precedes it, unlike the row above, where the surplus follows
        // the CRC.
        auto noisy = sealedReply("01 03 06 02 BC 01 F1 32 EC");
        noisy.insert(noisy.begin(), {0xFF, 0x00, 0x13});
        row("noise before", noisy, Outcome::Noise, "应答前有 3 个多余字节，响应时间 12.5 ms");
        // With no bytes at all, the elapsed time is reported as time waited and not as a response
        // time.
        row("nothing", {}, Outcome::NoReply, "无应答（已等待 12.5 ms）");
    }
    void replies() {
        QFETCH(QByteArray, received);
        QFETCH(Outcome, outcome);
        QFETCH(QString, status);
        const auto request = sealedRequest(modbus::readRequest(1, 3, 0, 3));
        const auto* data = reinterpret_cast<const std::uint8_t*>(received.constData());
        const auto view = modbus::parseReply({data, std::size_t(received.size())}, request);
        // 12500 µs is the 12.5 ms that the status texts in the table quote.
        const Judgement j = judge(view, request, 12500us);
        QCOMPARE(j.outcome, outcome);
        QCOMPARE(statusText(j), status);
    }

    // The address query goes to 0xFA; the sensor answers from its own address.
    void addressQueryAnsweredFromAnyAddress() {
        const auto request = sealedRequest(modbus::addressQuery());
        const auto reply = sealedReply("07 25 01 07");
        const auto j = judge(modbus::parseReply(reply, request), request, 3ms);
        QCOMPARE(j.outcome, Outcome::Ok);
    }

    void machineWords() {
        Judgement j;
        j.outcome = Outcome::Exception;
        j.exceptionCode = 2;
        QCOMPARE(outcomeWord(j), QStringLiteral("exception:02"));
        // The exception code 2 is still set here, so this also shows that the code is appended for
        // the exception outcome only.
        j.outcome = Outcome::NoReply;
        QCOMPARE(outcomeWord(j), QStringLiteral("no-reply"));
    }

    void statisticsCountEachKindAndTime() {
        LinkStats s;
        auto judged = [](Outcome o, int ms) {
            Judgement j;
            j.outcome = o;
            j.elapsed = std::chrono::milliseconds(ms);
            return j;
        };
        s.count(judged(Outcome::Ok, 10));
        s.count(judged(Outcome::Ok, 30));
        s.count(judged(Outcome::BadCrc, 20));
        s.count(judged(Outcome::Exception, 40));
        s.count(judged(Outcome::NoReply, 500)); // the time waited is no response time
        QCOMPARE(s.valid, 2u);
        QCOMPARE(s.crcErrors, 1u);
        QCOMPARE(s.exceptions, 1u);
        QCOMPARE(s.noReply, 1u);
        // The samples are 10, 30, 20 and 40 ms; with an even number the median is the mean of the
        // middle two, (20 + 30) / 2 = 25. Bad CRCs and exceptions therefore count as timed
        // replies.
        QCOMPARE(s.medianMs(), 25.0);
        QCOMPARE(s.maxMs(), 40.0);
        QVERIFY(statsSummary(s).contains(QStringLiteral("无应答 1")));
    }

    // Over a shift the median follows the latest replies; the maximum remembers them all.
    void medianOfTheLatestReplies() {
        LinkStats s;
        Judgement j;
        j.outcome = Outcome::Ok;
        j.elapsed = std::chrono::milliseconds(500);
        s.count(j);
        for (int i = 0; i < 3000; ++i) {
            j.elapsed = std::chrono::milliseconds(i < 1000 ? 100 : 10);
            s.count(j);
        }
        // 3001 replies have been counted, so this check holds only while kResponseWindow is at
        // most 3001. The last 2000 took 10 ms, which sets the median, and the 500 ms maximum comes
        // from the very first one.
        QCOMPARE(s.responseMs.size(), LinkStats::kResponseWindow);
        QCOMPARE(s.medianMs(), 10.0);
        QCOMPARE(s.maxMs(), 500.0);
    }
};

QTEST_GUILESS_MAIN(tst_judgement)
#include "tst_judgement.moc"
