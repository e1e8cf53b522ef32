// Whether a reply confirms what was written: each reply that can come to a calibration
// write, an address change and the address query, the verdict and what the technician is
// told came back; the address rule the window and the client share agrees with it.

#include "client/result.h"
#include "client/writecheck.h"
#include "modbus/rturequest.h"
#include "sensor/sensormap.h"
#include "tests/support/sealed.h"

#include <QTest>

using namespace phcom;
using client::WriteCheck;
using phcom::test::sealed;
using V = WriteCheck::Verdict;

namespace {

// The hex must give exactly six bytes: the two CRC bytes that sealed() appends then fill the eight
// of a request, and std::copy does no bounds check of its own.
modbus::Request requestOf(const char* hex) {
    const QByteArray b = sealed(QByteArray::fromHex(hex));
    modbus::Request r{};
    std::copy(b.begin(), b.end(), r.begin());
    return r;
}

// The span only borrows the bytes of the reply, so the array passed in has to stay alive and
// unchanged while it is being read. In replies() both are locals of one function.
modbus::ReplyView parsed(const QByteArray& reply, const modbus::Request& request) {
    return modbus::parseReply(std::span(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                        std::size_t(reply.size())),
                              request);
}

} // namespace

// QtTest runs replies_data() once and then replies() for every row, so a new case is one more row
// and needs no new code.
class tst_writecheck : public QObject {
    Q_OBJECT
  private slots:
    void replies_data() {
        QTest::addColumn<QByteArray>("request"); // hex, without its CRC
        QTest::addColumn<QByteArray>("reply");   // as it came
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("cameBack");
        QTest::addColumn<int>("station"); // what the address rule takes from it, 0 for none
        // Gives a reply its correct CRC. Rows that need a wrong CRC or a truncated frame build
        // their bytes with fromHex() directly instead.
        const auto s = [](const char* hex) { return sealed(QByteArray::fromHex(hex)); };

        // offset (row 1) written with 12 at address 35
        const QByteArray cal("23060A05000C");
        QTest::newRow("calibration: echo")
            << cal << s("23060A05000C") << int(V::Verified) << "" << 0;
        // Two stray bytes come before the echo and one follows it, 11 bytes in all, so the frame
        // has to be found inside what was received and not assumed to start at byte 0.
        QTest::newRow("calibration: echo after noise, bytes after it")
            << cal << QByteArray::fromHex("FF00") + s("23060A05000C") + "\x01" << int(V::Verified)
            << "" << 0;
        // The value is the last word before the CRC: 0x04D2 is 4 * 256 + 210 = 1234, against
        // 0x000C, which is 12.
        QTest::newRow("calibration: another value") << cal << s("23060A0504D2") << int(V::Mismatch)
                                                    << "echo carries value 1234, not 12" << 0;
        QTest::newRow("calibration: another register")
            << cal << s("23060A04000C") << int(V::Mismatch)
            << "echo carries register 0x0A04, not 0x0A05" << 0;
        // Four bytes and the CRC make 6. This short form can confirm an address change, but a
        // calibration write is confirmed only by the full 8-byte echo, so here it counts as
        // incomplete.
        QTest::newRow("calibration: a short answer")
            << cal << s("23060123") << int(V::BadReply) << "a reply cut short: 6 of 8 bytes" << 0;
        // An exception reply carries the function with its top bit set, 0x06 becoming 0x86, and
        // then the exception code.
        QTest::newRow("calibration: exception 02")
            << cal << s("238602") << int(V::BadReply) << "exception 02 (illegal data address)" << 0;
        // A code without a known meaning is still reported, but by its number alone.
        QTest::newRow("calibration: exception Modbus does not define")
            << cal << s("23860C") << int(V::BadReply) << "exception 0C" << 0;
        QTest::newRow("calibration: CRC wrong") << cal << QByteArray::fromHex("23060A05000C0000")
                                                << int(V::BadReply) << "CRC wrong" << 0;
        QTest::newRow("calibration: from another address")
            << cal << s("24060A05000C") << int(V::BadReply) << "reply from address 36, not 35" << 0;
        // Silence has a verdict of its own, so that it can be told apart from a reply that came
        // but was unusable.
        QTest::newRow("calibration: none")
            << cal << QByteArray() << int(V::NoReply) << "no reply" << 0;

        // address 1 changed to 5
        const QByteArray change("01060B000005");
        // Both the sender and the last byte before the CRC are 5. The rows below break one of
        // these at a time, and then the reply no longer confirms the change.
        QTest::newRow("change: short answer from the new address")
            << change << s("05060105") << int(V::Verified) << "" << 5;
        // An exact echo confirms the change from the old address as well as from the new one, and
        // the station taken is the new address 5 either way.
        QTest::newRow("change: echo of the value written")
            << change << s("01060B000005") << int(V::Verified) << "" << 5;
        QTest::newRow("change: echo from the new address")
            << change << s("05060B000005") << int(V::Verified) << "" << 5;
        // The old address 1 is a possible sender, so this is a mismatch. Address 7 in the next row
        // is neither the old nor the new one, which makes that reply a bad one.
        QTest::newRow("change: short answer from the old address")
            << change << s("01060101") << int(V::Mismatch)
            << "short reply from address 1, not the new address 5" << 0;
        QTest::newRow("change: short answer from another address")
            << change << s("07060107") << int(V::BadReply)
            << "short reply from address 7, not the new address 5" << 0;
        QTest::newRow("change: short answer carrying another address")
            << change << s("05060107") << int(V::Mismatch)
            << "short reply from address 5 carries address 7, not 5" << 0;
        QTest::newRow("change: echo of another value")
            << change << s("01060B000007") << int(V::Mismatch) << "echo carries value 7, not 5"
            << 0;
        QTest::newRow("change: echo of another register")
            << change << s("01060A000005") << int(V::Mismatch)
            << "echo carries register 0x0A00, not 0x0B00" << 0;
        QTest::newRow("change: exception") << change << s("018602") << int(V::BadReply)
                                           << "exception 02 (illegal data address)" << 0;
        QTest::newRow("change: CRC wrong") << change << QByteArray::fromHex("050601050000")
                                           << int(V::BadReply) << "CRC wrong" << 0;
        // The 3 bytes are measured against the 6 of the short form, not against the 8 of an echo.
        QTest::newRow("change: cut short")
            << change << QByteArray::fromHex("050601") << int(V::BadReply)
            << "a reply cut short: 3 of 6 bytes" << 0;
        QTest::newRow("change: none")
            << change << QByteArray() << int(V::NoReply) << "no reply" << 0;
        // The echo matches the request byte for byte, yet it is not verified, because 0 cannot be
        // the address of a single station. No station is taken from it.
        QTest::newRow("change to 0, the broadcast address")
            << QByteArray("01060B000000") << s("01060B000000") << int(V::Mismatch)
            << "the new address 0 is outside 1 to 247" << 0;

        // the address query
        const QByteArray query("FA2502000001");
        // The query goes to 0xFA (250), while the answer comes from the sensor's own address. The
        // sender is therefore not compared with the address asked, but with byte 3 of the reply,
        // counted from 0.
        QTest::newRow("query: [5, 25, 01, 5]")
            << query << s("05250105") << int(V::Verified) << "" << 5;
        QTest::newRow("query: byte 3 is not the sender")
            << query << s("05250109") << int(V::Mismatch)
            << "reply from address 5 carries address 9" << 0;
        // Sender and byte 3 agree here, so it is the range check alone that rejects the reply.
        QTest::newRow("query: from address 0") << query << s("00250100") << int(V::BadReply)
                                               << "reply from address 0, outside 1 to 247" << 0;

        // a read confirms nothing but itself
        const QByteArray read("010300000003");
        // Three registers were asked for, so the reply has 3 leading bytes, 6 data bytes and 2 CRC
        // bytes, which gives the 11 expected in the last row.
        QTest::newRow("read: the reply")
            << read << s("01030602BC007B04D2") << int(V::Verified) << "" << 0;
        QTest::newRow("read: another function")
            << read << s("0104020001") << int(V::BadReply) << "reply with function 04, not 03" << 0;
        QTest::newRow("read: another length")
            << read << s("0103020001") << int(V::BadReply) << "reply of 7 bytes, not 11" << 0;
    }
    // Takes one reply through the same steps each time: parse, check the write, ask the sensor
    // code for the station, then build a client result by hand and compare what it reports with
    // the verdict.
    void replies() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(int, verdict);
        QFETCH(QString, cameBack);
        QFETCH(int, station);
        const modbus::Request req = requestOf(request.constData());
        const modbus::ReplyView view = parsed(reply, req);

        const WriteCheck check = client::checkWrite(req, view);
        QCOMPARE(int(check.verdict), verdict);
        QCOMPARE(check.cameBack, cameBack);
        QCOMPARE(check.verified(), verdict == int(V::Verified));
        // 0 can stand for no station because valid addresses start at 1.
        QCOMPARE(int(sensor::stationFromReply(view, req).value_or(0)), station);

        // What a front end sees of it: nothing unconfirmed is usable.
        client::Result r;
        // The address change has to be tested first: it is also a write with function 06, and the
        // second condition would otherwise take it for a parameter write.
        r.operation = sensor::isAddressChange(req)       ? client::Operation::ChangeAddress
                      : req[1] == modbus::kFnWriteSingle ? client::Operation::WriteParameter
                      : req[1] == modbus::kFnReadAddress ? client::Operation::ReadAddress
                                                         : client::Operation::ReadMeasurement;
        r.row = 1;
        r.request = req;
        r.received = reply;
        r.view = view;
        r.judgement = judge(view, req, {});
        // Holds for reads as well as writes, so a front end that asks only usable() can't show an
        // unconfirmed reply as good.
        QCOMPARE(r.usable(), check.verified());
        if (verdict == int(V::Mismatch))
            QCOMPARE(r.word(), QStringLiteral("mismatch"));
        // The client's address has to equal the station column that stationFromReply() was
        // compared with above, which ties the two rules together. For a parameter write the
        // expected value comes from the request, and there must be none unless the write was
        // verified.
        if (r.operation == client::Operation::ChangeAddress ||
            r.operation == client::Operation::ReadAddress)
            QCOMPARE(client::reportedAddress(r).value_or(0), station);
        else if (r.operation == client::Operation::WriteParameter)
            QCOMPARE(client::parameterRegister(r),
                     check.verified() ? std::optional<quint16>(modbus::secondWord(req))
                                      : std::nullopt);
    }
};

// Runs the test under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_writecheck)
#include "tst_writecheck.moc"
