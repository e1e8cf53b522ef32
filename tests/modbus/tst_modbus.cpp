// Modbus RTU frames: the CRC, hex text, request builders, the parsed view of replies and the
// timing of the line.

#include "modbus/crc16.h"
#include "modbus/hextext.h"
#include "modbus/rtureply.h"
#include "modbus/rturequest.h"
#include "modbus/wiretime.h"

#include <QStringList>
#include <QTest>

using namespace phcom::modbus;
using Bytes = std::vector<std::uint8_t>;

// Pins the Modbus RTU functions with known frames: checksum, sealed requests, hex text, the parsed
// view of replies and line timing. Frames are written as hex text; bytesOf and sealedHex turn them
// into bytes and close them with a CRC, so parseHex and appendCrc are both tested here and used as
// tools by the other tests. requestOf rebuilds a sealed request from its head, and summary
// flattens a ReplyView into one line that a row can state in full. A fault in the CRC or hex
// functions can therefore fail many reply rows at once; look at their own tests first.
Q_DECLARE_METATYPE(phcom::modbus::Request)

namespace {

// Text that does not parse is a mistake in a table, so it ends the run instead of failing one
// comparison. Empty text is valid and gives no bytes.
Bytes bytesOf(const QString& hex) {
    const std::optional<Bytes> b = parseHex(hex.toStdString());
    if (!b)
        qFatal("not hexadecimal: %s", qPrintable(hex));
    return *b;
}

QString hexOf(std::span<const std::uint8_t> bytes) {
    return QString::fromStdString(hexText(bytes));
}

// The bytes of `hex` followed by their CRC, as hex text.
QString sealedHex(const QString& hex) {
    Bytes b = bytesOf(hex);
    // Adds two bytes, the low one first: the three bytes 01 83 02 become a frame of five.
    appendCrc(b);
    return hexOf(b);
}

// A request from the hex text of its first six bytes, sealed.
Request requestOf(const QString& head) {
    const Bytes b = bytesOf(head);
    // Zeroed first, so a head shorter than six bytes is filled up with zeros. At most six are
    // copied, which leaves bytes 6 and 7 to seal().
    Request r{};
    std::copy_n(b.begin(), std::min<std::size_t>(6, b.size()), r.begin());
    seal(r);
    return r;
}

// There is no default case, so a compiler can warn when a verdict is added; the return after the
// switch serves values outside the enumeration.
const char* verdictName(ReplyView::Verdict v) {
    switch (v) {
    case ReplyView::Verdict::Incomplete:
        return "Incomplete";
    case ReplyView::Verdict::BadCrc:
        return "BadCrc";
    case ReplyView::Verdict::OtherAddress:
        return "OtherAddress";
    case ReplyView::Verdict::OtherFunction:
        return "OtherFunction";
    case ReplyView::Verdict::Exception:
        return "Exception";
    case ReplyView::Verdict::UnexpectedLength:
        return "UnexpectedLength";
    case ReplyView::Verdict::Ok:
        return "Ok";
    }
    return "?";
}

// The width is a minimum, not a limit: 0x2BC gives 02BC with width 4 and 2BC with width 2.
QString hex2(unsigned v, int width = 2) {
    return QStringLiteral("%1").arg(v, width, 16, QLatin1Char('0')).toUpper();
}

// Everything a view says, in one line that a table row can hold:
// "Verdict len=N [missing=N] [noise=N] [extra=N] a=AA f=FF [exc=CC name] [values=...]
// [echo=RRRR:VVVV] [reported=AA]".
QString summary(const ReplyView& v) {
    QStringList parts{QString::fromLatin1(verdictName(v.verdict)),
                      QStringLiteral("len=%1").arg(v.length)};
    // Zero counts are left out, yet they are still tested: a row without missing, noise or extra
    // fails as soon as one of them is not zero.
    if (v.missing)
        parts << QStringLiteral("missing=%1").arg(v.missing);
    if (v.noise)
        parts << QStringLiteral("noise=%1").arg(v.noise);
    if (v.extra)
        parts << QStringLiteral("extra=%1").arg(v.extra);
    parts << "a=" + hex2(v.address) << "f=" + hex2(v.function);
    // The name is taken with its size, so it need not end in a null. A code without a name leaves
    // a trailing space, which the row for code 07 expects.
    if (v.exception)
        parts << "exc=" + hex2(v.exceptionCode) + " " +
                     QString::fromLatin1(exceptionName(v.exceptionCode).data(),
                                         qsizetype(exceptionName(v.exceptionCode).size()));
    // A row without values= thus also states that no registers were taken from the reply, as for
    // the incomplete ones.
    if (!v.values.empty()) {
        QStringList values;
        for (std::uint16_t x : v.values)
            values << hex2(x, 4);
        parts << "values=" + values.join(QLatin1Char(','));
    }
    if (v.echoRegister || v.echoValue)
        parts << "echo=" + hex2(v.echoRegister, 4) + ":" + hex2(v.echoValue, 4);
    // An optional, so a reported address of 0 would be shown as well.
    if (v.reportedAddress)
        parts << "reported=" + hex2(*v.reportedAddress);
    return parts.join(QLatin1Char(' '));
}

const QString kRead3 = QStringLiteral("01 03 00 00 00 03");
// Like kRead3, this carries no CRC; the rows seal it. The 06 counts the data bytes of three
// registers, which makes a sealed reply of 3 + 6 + 2 = 11 bytes.
const QString kReply3 = QStringLiteral("01 03 06 02 BC 01 F4 33 33");
const QString kValues3 = QStringLiteral("values=02BC,01F4,3333");

} // namespace

// The slots share no state: each builds its frames from its own row, so any of them can be run
// alone.
class TestModbus : public QObject {
    Q_OBJECT

  private slots:
    void crc_data();
    void crc();
    void requests_data();
    void requests();

    void hexForms_data();
    void hexForms();
    void hexRoundTripOfEveryByte();
    void parseHexText_data();
    void parseHexText();

    void expectedLength_data();
    void expectedLength();
    void parse_data();
    void parse();
    void replyArrivingByteByByte_data();
    void replyArrivingByteByByte();

    void timing_data();
    void timing();
    void replyTimeout_data();
    void replyTimeout();
};

void TestModbus::crc_data() {
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<int>("crc");
    QTest::newRow("check value 123456789") << "31 32 33 34 35 36 37 38 39" << 0x4B37;
    // With nothing to work on, the CRC stays at its starting value.
    QTest::newRow("no bytes") << "" << 0xFFFF;
    // The worked read of the Modbus serial line guide: slave 17, 3 registers from 0x6B.
    QTest::newRow("read 17, 0x6B, 3 registers") << "11 03 00 6B 00 03" << 0x8776;
}

void TestModbus::crc() {
    QFETCH(QString, bytes);
    QFETCH(int, crc);
    const Bytes b = bytesOf(bytes);
    QCOMPARE(int(crc16(b)), crc);
    // The overload taking pointer and size must agree with the one taking the container.
    QCOMPARE(int(crc16(b.data(), b.size())), crc);

    Bytes framed = b;
    appendCrc(framed);
    QCOMPARE(framed.size(), b.size() + 2);
    QCOMPARE(int(framed[b.size()]), crc & 0xFF); // low-order byte first
    QCOMPARE(int(framed[b.size() + 1]), crc >> 8);
    // Two CRC bytes alone are no frame: the row without bytes becomes FF FF, which crcOk must
    // refuse although the CRC of nothing matches it.
    QCOMPARE(crcOk(framed), framed.size() >= 3);
    // Any one bit changed anywhere, CRC bytes included, is caught.
    for (std::size_t i = 0; i < framed.size() && framed.size() >= 3; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            // A fresh copy for each bit, so that the damage never adds up. The first row has 9 + 2
            // bytes, which gives 88 damaged frames.
            Bytes damaged = framed;
            damaged[i] ^= std::uint8_t(1 << bit);
            QVERIFY2(!crcOk(damaged), qPrintable(QStringLiteral("byte %1 bit %2").arg(i).arg(bit)));
        }
    }
}

void TestModbus::requests_data() {
    QTest::addColumn<Request>("request");
    QTest::addColumn<QString>("sealed");
    QTest::addColumn<int>("crc");
    // The CRC is given both as sent and as a number: 0xCB05 goes out as 05 CB.
    QTest::newRow("measurement read, 3 registers")
        << readRequest(1, 3, 0, 3) << "01 03 00 00 00 03 05 CB" << 0xCB05;
    QTest::newRow("parameter read, row 0")
        << readRequest(1, 3, 4, 1) << "01 03 00 04 00 01 C5 CB" << 0xCBC5;
    // 10000 is 0x2710 and stands in the frame as 27 10, high byte first, unlike the CRC.
    QTest::newRow("parameter write, row 0, 10000")
        << writeRequest(1, 0x0A04, 0x2710) << "01 06 0A 04 27 10 D1 EF" << 0xEFD1;
    QTest::newRow("address change 1 to 2")
        << writeRequest(1, kAddressRegister, 2) << "01 06 0B 00 00 02 0A 2F" << 0x2F0A;
    QTest::newRow("address query") << addressQuery() << "FA 25 02 00 00 01 99 FE" << 0xFE99;
    // The expected CRC comes from crc16 itself, so this row is about byte order: 0x0A04 must
    // become 0A 04 and 0x0102 must become 01 02.
    QTest::newRow("words above 255, high byte first")
        << readRequest(0x11, 4, 0x0A04, 0x0102) << sealedHex("11 04 0A 04 01 02")
        << int(crc16(bytesOf("11 04 0A 04 01 02")));
}

void TestModbus::requests() {
    QFETCH(Request, request);
    QFETCH(QString, sealed);
    QFETCH(int, crc);
    QCOMPARE(request[6], std::uint8_t(0)); // the builders leave the CRC to seal()
    QCOMPARE(request[7], std::uint8_t(0));
    // seal() writes bytes 6 and 7 and returns the CRC, so it has to run before the whole frame is
    // compared.
    QCOMPARE(int(seal(request)), crc);
    QCOMPARE(hexOf(request), sealed);
    QVERIFY(crcOk(request));
    Request damaged = request;
    // Changes the function code but keeps the CRC: a read 03 becomes 02, which the old CRC no
    // longer fits.
    damaged[1] ^= 0x01;
    QVERIFY(!crcOk(damaged));
}

// The forms differ in where the spaces stand. Three bytes take 8 characters plain, and 9 with the
// space after each byte (echo) or before each (dump). No bytes give an empty text in all three,
// not a single space.
void TestModbus::hexForms_data() {
    QTest::addColumn<QString>("bytes"); // as plain text
    QTest::addColumn<QString>("echo");
    QTest::addColumn<QString>("dump");
    QTest::newRow("nothing") << ""
                             << ""
                             << "";
    QTest::newRow("one byte") << "0F"
                              << "0F "
                              << " 0F";
    QTest::newRow("reply head") << "01 03 06"
                                << "01 03 06 "
                                << " 01 03 06";
    QTest::newRow("0A to 0F, AB, FF, 00, 10") << "0A 0B 0C 0D 0E 0F AB FF 00 10"
                                              << "0A 0B 0C 0D 0E 0F AB FF 00 10 "
                                              << " 0A 0B 0C 0D 0E 0F AB FF 00 10";
}

void TestModbus::hexForms() {
    QFETCH(QString, bytes);
    QFETCH(QString, echo);
    QFETCH(QString, dump);
    const Bytes b = bytesOf(bytes);
    const std::pair<HexForm, QString> forms[] = {
        {HexForm::Plain, bytes}, {HexForm::Echo, echo}, {HexForm::Dump, dump}};
    for (const auto& [form, text] : forms) {
        QCOMPARE(QString::fromStdString(hexText(b, form)), text);
        // hexLength is what a caller sizes the buffer for writeHex with, so it must match the text
        // exactly.
        QCOMPARE(hexLength(b.size(), form), std::size_t(text.size()));
        // The UTF-16 writer fills exactly as many characters, the same ones.
        std::u16string wide(hexLength(b.size(), form) + 1, u'#');
        // The buffer has one place too many, filled with #. writeHex returns the position after
        // its last character and adds no terminator, so the # must still be there afterwards.
        char16_t* end = writeHex(wide.data(), b, form);
        QCOMPARE(std::size_t(end - wide.data()), std::size_t(text.size()));
        QCOMPARE(QString::fromStdU16String(wide), text + QLatin1Char('#'));
    }
}

void TestModbus::hexRoundTripOfEveryByte() {
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[std::size_t(i)] = std::uint8_t(i);
    // Also shows that parseHex accepts the leading space of a dump and the trailing one of an
    // echo.
    for (HexForm form : {HexForm::Plain, HexForm::Echo, HexForm::Dump}) {
        const std::string text = hexText(all, form);
        QCOMPARE(QString::fromStdString(text), QString::fromStdString(text).toUpper());
        QCOMPARE(parseHex(text), std::optional<Bytes>(all));
    }
}

// Blanks split the text into groups. A group of even length is read in pairs, and a single digit
// is a byte of its own, so "1 3 a" gives 01 03 0A; the group 013 is refused because its digits
// cannot be paired.
void TestModbus::parseHexText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("bytes"); // as plain text
    QTest::newRow("spaced, lower case") << "01 03 0a ab" << true << "01 03 0A AB";
    QTest::newRow("run together") << "01030AFF" << true << "01 03 0A FF";
    QTest::newRow("mixed groups") << "0103 0a" << true << "01 03 0A";
    QTest::newRow("single digits") << "1 3 a" << true << "01 03 0A";
    QTest::newRow("tabs, newlines, edges") << "\t 01\n03  " << true << "01 03";
    // Success with no bytes, which is something else than the empty optional of a refused text.
    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("blank") << "   " << true << "";
    QTest::newRow("not a digit") << "01 0g" << false << "";
    QTest::newRow("odd group") << "013" << false << "";
    QTest::newRow("comma") << "01,03" << false << "";
    QTest::newRow("0x prefix") << "0x01" << false << "";
}

void TestModbus::parseHexText() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, bytes);
    const std::optional<Bytes> parsed = parseHex(text.toStdString());
    QCOMPARE(parsed.has_value(), ok);
    // The bytes column means nothing for refused texts, and there is no value to read then.
    if (ok)
        QCOMPARE(hexOf(*parsed), bytes);
}

void TestModbus::expectedLength_data() {
    QTest::addColumn<Request>("request");
    QTest::addColumn<int>("length");
    // Address, function, byte count and CRC take 5 bytes and each register 2, so 3 registers give
    // 11 and 125 give 255.
    QTest::newRow("read 3 registers") << readRequest(1, 3, 0, 3) << 11;
    QTest::newRow("read 1 register") << readRequest(1, 3, 4, 1) << 7;
    QTest::newRow("read 125 registers") << readRequest(1, 3, 0, 125) << 255;
    QTest::newRow("read 2 input registers") << readRequest(1, 4, 0, 2) << 9;
    // Bits are packed eight to a byte: 9 coils need 2 data bytes, so 5 + 2 = 7, while the 8 inputs
    // below fit in one and give 6.
    QTest::newRow("read 9 coils") << readRequest(1, 1, 0, 9) << 7;
    QTest::newRow("read 8 inputs") << readRequest(1, 2, 0, 8) << 6;
    QTest::newRow("parameter write") << writeRequest(1, 0x0A04, 10000) << 8;
    // A write to the address register is expected to be answered in six bytes, not with the echo
    // of eight that other writes get.
    QTest::newRow("address change") << writeRequest(1, kAddressRegister, 7) << 6;
    QTest::newRow("address query") << addressQuery() << 6;
    // readRequest serves as a plain builder from here on: it takes any function code, and its last
    // two arguments fill bytes 2 to 5.
    QTest::newRow("write coil (5)") << readRequest(1, 5, 0, 0xFF00) << 8;
    QTest::newRow("write registers (16)") << readRequest(1, 0x10, 0, 2) << 8;
    QTest::newRow("diagnostics (8): the echo") << readRequest(1, 0x08, 0, 0x1234) << 8;
    QTest::newRow("mask write (0x16): the echo") << readRequest(1, 0x16, 4, 0xF2) << 10;
    // Ends where its byte count says or a valid CRC closes it.
    QTest::newRow("server id (0x11): not told") << readRequest(1, 0x11, 0, 0) << 0;
    // A length of 0 means that the request does not tell it, not that no reply comes.
    QTest::newRow("read/write registers (0x17): not told") << readRequest(1, 0x17, 0, 2) << 0;
    QTest::newRow("device identification (0x2B): not told") << readRequest(1, 0x2B, 0x0E01, 0) << 0;
}

void TestModbus::expectedLength() {
    QFETCH(Request, request);
    QFETCH(int, length);
    QCOMPARE(int(expectedReplyLength(request)), length);
}

void TestModbus::parse_data() {
    QTest::addColumn<QString>("request"); // the first six bytes
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("view"); // see summary()

    const QString good = sealedHex(kReply3);
    QString badCrc = good;
    // The text ends with the second CRC byte, so replacing two characters damages just that byte
    // and leaves the data whole.
    badCrc.replace(badCrc.size() - 2, 2, QStringLiteral("00"));
    const QString read = "len=11 a=01 f=03 " + kValues3;
    // Returns the row by reference, so that the columns can be streamed into it.
    auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

    row("valid read") << kRead3 << good << "Ok " + read;
    // The registers are still listed with a bad CRC, so code that uses them has to look at the
    // verdict first.
    row("bad crc") << kRead3 << badCrc << "BadCrc " + read;
    // Sealed anew with its own address, so the CRC is right and the address alone is at fault; the
    // next row does the same for the function.
    row("other address") << kRead3 << sealedHex("02 03 06 02 BC 01 F4 33 33")
                         << "OtherAddress len=11 a=02 f=03 " + kValues3;
    row("other function") << kRead3 << sealedHex("01 04 06 02 BC 01 F4 33 33")
                          << "OtherFunction len=11 a=01 f=04 " + kValues3;
    // A byte takes three characters with its space, so cutting nine removes three bytes and leaves
    // 8 of 11.
    row("short: last three bytes missing")
        << kRead3 << good.left(good.size() - 9) << "Incomplete len=11 missing=3 a=01 f=03";
    // Bytes after the frame are counted as extra; they change neither its length nor the verdict.
    row("long: three bytes after") << kRead3 << good + " 00 11 22"
                                   << "Ok len=11 extra=3 a=01 f=03 " + kValues3;
    row("noise before") << kRead3 << "FF 00 55 " + good
                        << "Ok len=11 noise=3 a=01 f=03 " + kValues3;
    // Seven bytes came, three of them noise. That leaves 4 of the 11 bytes of the reply, so 7 are
    // missing.
    row("noise before a reply still coming") << kRead3 << "FF 00 55 01 03 06 02"
                                             << "Incomplete len=11 missing=7 noise=3 a=01 f=03";
    row("noise, reply and more") << kRead3 << "55 " + good + " AA"
                                 << "Ok len=11 noise=1 extra=1 a=01 f=03 " + kValues3;
    // With no byte received the length comes from the request, and address and function read as 0.
    row("nothing yet") << kRead3 << ""
                       << "Incomplete len=11 missing=11 a=00 f=00";
    // The reply's own byte count sets the length here: 5 + 4 = 9, against the 11 the request
    // expects.
    row("fewer registers than asked") << kRead3 << sealedHex("01 03 04 02 BC 01 F4")
                                      << "UnexpectedLength len=9 a=01 f=03 values=02BC,01F4";
    row("more registers than asked")
        << kRead3 << sealedHex("01 03 08 02 BC 01 F4 33 33 27 94")
        << "UnexpectedLength len=13 a=01 f=03 values=02BC,01F4,3333,2794";

    const std::pair<int, const char*> exceptions[] = {
        {0x01, "illegal-function"},      {0x02, "illegal-data-address"},
        {0x03, "illegal-data-value"},    {0x04, "server-device-failure"},
        {0x05, "acknowledge"},           {0x06, "server-busy"},
        {0x08, "memory-parity-error"},   {0x0A, "gateway-path-unavailable"},
        {0x0B, "gateway-target-failed"},
    };
    // An exception repeats the function with its top bit set, so 03 comes back as 83. With
    // address, code and CRC it is 5 bytes long, whatever length the request expects.
    for (const auto& [code, name] : exceptions)
        QTest::addRow("exception %02X", code)
            << kRead3 << sealedHex("01 83 " + hex2(unsigned(code)))
            << QStringLiteral("Exception len=5 a=01 f=83 exc=%1 %2")
                   .arg(hex2(unsigned(code)), name);
    row("exception of a code Modbus does not define")
        << kRead3 << sealedHex("01 83 07") << "Exception len=5 a=01 f=83 exc=07 ";
    // The code and its name are filled in even though the CRC fails, just as the registers are in
    // a bad read.
    row("exception with a bad crc") << kRead3 << "01 83 02 00 00"
                                    << "BadCrc len=5 a=01 f=83 exc=02 illegal-data-address";
    row("exception to a write, noise before")
        << "01 06 0A 04 27 10"
        << "00 " + sealedHex("01 86 02")
        << "Exception len=5 noise=1 a=01 f=86 exc=02 illegal-data-address";

    row("parameter write echoed") << "01 06 0A 04 27 10" << sealedHex("01 06 0A 04 27 10")
                                  << "Ok len=8 a=01 f=06 echo=0A04:2710";
    // The answer comes from the new address 07 while the request went to 01. That is Ok, not
    // OtherAddress, and the address in the data is reported.
    row("address change, short form")
        << "01 06 0B 00 00 07" << sealedHex("07 06 01 07") << "Ok len=6 a=07 f=06 reported=07";
    row("address change, short form on its way") << "01 06 0B 00 00 07"
                                                 << "07 06 01"
                                                 << "Incomplete len=6 missing=3 a=07 f=06";
    row("address change, long form (the echo)")
        << "01 06 0B 00 00 07" << sealedHex("01 06 0B 00 00 07")
        << "Ok len=8 a=01 f=06 echo=0B00:0007";
    // The bytes so far already settle the form: after 01 06 0B 00 eight bytes are expected, while
    // 07 06 01 above leads to six.
    row("address change, long form on its way") << "01 06 0B 00 00 07"
                                                << "01 06 0B 00"
                                                << "Incomplete len=8 missing=4 a=01 f=06";
    // Address 09 is neither the old address 01 nor the new one 07, so the reply is not accepted,
    // though its form is right.
    row("address change answered by a third device")
        << "01 06 0B 00 00 07" << sealedHex("09 06 01 09")
        << "OtherAddress len=6 a=09 f=06 reported=09";
    // Functions whose reply length the request does not tell, and replies of a wrong length:
    // a valid CRC closes the frame, and the length is at fault, not the CRC.
    row("diagnostics echo") << "01 08 00 00 12 34" << sealedHex("01 08 00 00 12 34")
                            << "Ok len=8 a=01 f=08";
    // Ten bytes with a valid CRC at their end, where the request expects eight.
    row("diagnostics, a reply too long")
        << "01 08 00 00 12 34" << sealedHex("01 08 00 00 12 34 56 78")
        << "UnexpectedLength len=10 a=01 f=08";
    row("mask write echo") << "01 16 00 04 00 F2" << sealedHex("01 16 00 04 00 F2 00 25")
                           << "Ok len=10 a=01 f=16";
    // The byte count 03 gives the end: 3 + 3 + 2 = 8.
    row("server id by its byte count")
        << "01 11 00 00 00 00" << sealedHex("01 11 03 0A FF 01") << "Ok len=8 a=01 f=11";
    row("read/write registers by its byte count")
        << "01 17 00 00 00 02" << sealedHex("01 17 04 00 0A 00 0B") << "Ok len=9 a=01 f=17";
    row("device identification closed by its CRC")
        << "01 2B 0E 01 00 00" << sealedHex("01 2B 0E 01 01 00 00 01 00 03 41 42 43")
        << "Ok len=15 a=01 f=2B";
    // With neither a known length nor a byte count, at least one more byte is asked for: 5 have
    // come, so the length is 6.
    row("device identification still coming") << "01 2B 0E 01 00 00"
                                              << "01 2B 0E 01 01"
                                              << "Incomplete len=6 missing=1 a=01 f=2B";
    // The count 06 would end the frame after 11 bytes, where no valid CRC stands. The CRC that
    // fits after 13 bytes closes it, and all four registers are listed.
    row("a byte count that says less than came")
        << kRead3 << sealedHex("01 03 06 02 BC 01 F4 33 33 27 94")
        << "UnexpectedLength len=13 a=01 f=03 values=02BC,01F4,3333,2794";
    // The request goes to FA, but the reply carries the device's own address 0C and is still Ok.
    row("address query, any address answers")
        << "FA 25 02 00 00 01" << sealedHex("0C 25 01 0C") << "Ok len=6 a=0C f=25 reported=0C";
}

void TestModbus::parse() {
    QFETCH(QString, request);
    QFETCH(QString, received);
    QFETCH(QString, view);
    const Request r = requestOf(request);
    const ReplyView v = parseReply(bytesOf(received), r);
    QCOMPARE(summary(v), view);
    // The expected length depends on the request alone, so it holds for each verdict, and is 0
    // where the request does not tell it.
    QCOMPARE(v.expected, expectedReplyLength(r));
    // A right CRC does not make a reply Ok: a wrong address, function or length and an exception
    // have one too.
    QCOMPARE(v.crcOk, v.verdict != ReplyView::Verdict::Incomplete &&
                          v.verdict != ReplyView::Verdict::BadCrc);
}

void TestModbus::replyArrivingByteByByte_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("reply");
    QTest::newRow("read of 3 registers") << kRead3 << sealedHex(kReply3);
    QTest::newRow("address change, short form") << "01 06 0B 00 00 07" << sealedHex("07 06 01 07");
    QTest::newRow("exception") << kRead3 << sealedHex("01 83 02");
}

// A reply split anywhere is incomplete, with the right count of bytes still to come, until
// its last byte; then it is complete.
void TestModbus::replyArrivingByteByByte() {
    QFETCH(QString, request);
    QFETCH(QString, reply);
    const Request r = requestOf(request);
    const Bytes whole = bytesOf(reply);
    // Stops one byte before the end, so each prefix, the empty one included, has to be incomplete.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const ReplyView v = parseReply(std::span(whole).first(n), r);
        QCOMPARE(v.verdict, ReplyView::Verdict::Incomplete);
        // Until the function code is in, the length is what the request expects.
        const std::size_t length = n < 2 ? expectedReplyLength(r) : whole.size();
        // For the exception to a read of three registers, 11 and then 10 bytes are missing; once
        // 83 is in, the length drops to 5 and 3 are missing.
        QCOMPARE(v.missing, length - n);
    }
    const ReplyView v = parseReply(whole, r);
    QVERIFY(v.complete);
    QVERIFY(v.crcOk);
    QCOMPARE(v.length, whole.size());
}

// A character counts as 10 bits and times are cut to whole units. At 9600 that is 1041666 ns,
// eleven bytes are 11 times the cut value, and the silence of 3.5 characters is 3645831 ns, cut to
// 3645 us.
void TestModbus::timing_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<qint64>("characterNs");
    QTest::addColumn<qint64>("elevenBytesNs");
    QTest::addColumn<qint64>("silenceUs");    // no minimum
    QTest::addColumn<qint64>("silence2msUs"); // at least 2 ms
    QTest::newRow("4800") << 4800 << 2083333LL << 22916663LL << 7291LL << 7291LL;
    QTest::newRow("9600") << 9600 << 1041666LL << 11458326LL << 3645LL << 3645LL;
    QTest::newRow("14400") << 14400 << 694444LL << 7638884LL << 2430LL << 2430LL;
    // 3.5 characters last 1822 us here, less than the minimum of 2000 us, so the minimum applies;
    // at 14400 the silence of 2430 us is still above it.
    QTest::newRow("19200") << 19200 << 520833LL << 5729163LL << 1822LL << 2000LL;
    QTest::newRow("115200") << 115200 << 86805LL << 954855LL << 303LL << 2000LL;
    // A rate of zero or below gives no time at all instead of a division by zero, and the minimum
    // silence still holds.
    QTest::newRow("0") << 0 << 0LL << 0LL << 0LL << 2000LL;
    QTest::newRow("-1") << -1 << 0LL << 0LL << 0LL << 2000LL;
}

void TestModbus::timing() {
    QFETCH(int, baud);
    QFETCH(qint64, characterNs);
    QFETCH(qint64, elevenBytesNs);
    QFETCH(qint64, silenceUs);
    QFETCH(qint64, silence2msUs);
    QCOMPARE(qint64(characterTime(baud).count()), characterNs);
    QCOMPARE(qint64(wireTime(11, baud).count()), elevenBytesNs);
    QCOMPARE(qint64(frameSilence(baud).count()), silenceUs);
    QCOMPARE(qint64(frameSilence(baud, std::chrono::microseconds(2000)).count()), silence2msUs);
}

// How long a master waits for a reply: the request's and the reply's wire time rounded up to
// whole milliseconds, the margin added, and at least the floor.
void TestModbus::replyTimeout_data() {
    QTest::addColumn<int>("requestBytes");
    QTest::addColumn<int>("replyBytes");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("marginMs");
    QTest::addColumn<int>("floorMs");
    QTest::addColumn<int>("expectedMs");
    // A read of three registers: 8 + 11 characters of 10 bits.
    QTest::newRow("9600, default policy: the floor") << 8 << 11 << 9600 << 50 << 100 << 100;
    // 19 characters take 158.3 ms, rounded up to 159; with the margin of 50 that makes 209. At
    // 9600 the sum is just 20 + 50 = 70, so the floor of 100 wins.
    QTest::newRow("1200, default policy: above the floor") << 8 << 11 << 1200 << 50 << 100 << 209;
    QTest::newRow("2400, wire time alone, rounded up") << 8 << 11 << 2400 << 0 << 0 << 80;
    // Rounding comes before the margin: 79.2 ms becomes 80, and 80 + 7 = 87.
    QTest::newRow("2400, margin on the rounded time") << 8 << 11 << 2400 << 7 << 0 << 87;
    QTest::newRow("the reply counts: a longer one") << 8 << 19 << 2400 << 0 << 0 << 113;
    // Ten characters at 10000 baud take exactly 10 ms, and rounding up must not add another.
    QTest::newRow("whole milliseconds stay") << 8 << 2 << 10000 << 0 << 0 << 10;
    // The floor is compared with the sum of 87, margin included: 88 replaces it, and 86 in the
    // next row does not.
    QTest::newRow("floor above the sum") << 8 << 11 << 2400 << 7 << 88 << 88;
    QTest::newRow("floor just below the sum") << 8 << 11 << 2400 << 7 << 86 << 87;
    // Without a rate the wire time is 0, which leaves the margin of 50, above the floor of 20.
    QTest::newRow("no line rate: the margin, at least the floor") << 8 << 11 << 0 << 50 << 20 << 50;
    QTest::newRow("no line rate, default policy") << 8 << 11 << 0 << 50 << 100 << 100;
}

void TestModbus::replyTimeout() {
    QFETCH(int, requestBytes);
    QFETCH(int, replyBytes);
    QFETCH(int, baud);
    QFETCH(int, marginMs);
    QFETCH(int, floorMs);
    QFETCH(int, expectedMs);
    const TimeoutPolicy policy{std::chrono::milliseconds(marginMs),
                               std::chrono::milliseconds(floorMs)};
    // Written with its namespace because the slot of the same name would hide the function.
    QCOMPARE(int(phcom::modbus::replyTimeout(std::size_t(requestBytes), std::size_t(replyBytes),
                                             baud, policy)
                     .count()),
             expectedMs);
    // These rows run a second time without a policy argument, which pins the default to a margin
    // of 50 ms and a floor of 100 ms.
    if (marginMs == 50 && floorMs == 100) // what the default policy is
        QCOMPARE(int(phcom::modbus::replyTimeout(std::size_t(requestBytes), std::size_t(replyBytes),
                                                 baud)
                         .count()),
                 expectedMs);
}

QTEST_GUILESS_MAIN(TestModbus)
#include "tst_modbus.moc"
