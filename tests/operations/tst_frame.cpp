/*
 * Checks how request frames are built, sealed and turned into text. A head from readRequest,
 * writeRequest or addressQuery goes to sealFrame, which leaves the CRC in the FormState passed
 * along and in the frame's last two bytes; the tests compare both. The text side covers two hex
 * layouts, echoLine for a frame and replyDump for received bytes of any length. Qt Test calls each
 * _data slot first and then its partner once per row, so column names and types must match the
 * QFETCH calls.
 */
#include "operations/frame.h"

#include <QTest>

using namespace phcom;

// QTest keeps table cells by meta type, so Frame is declared here to serve as a column type; the
// macro has to stand at global scope.
Q_DECLARE_METATYPE(phcom::Frame)

namespace {
QByteArray bytes(const Frame& f) {
    return QByteArray(reinterpret_cast<const char*>(f.data()), 8);
}
} // namespace

class tst_frame : public QObject {
    Q_OBJECT
  private slots:
    // Crc16 covers bytes 0 to j and splits the CRC into HiByte (low-order byte) and LoByte.
    void crcCheckValue() {
        const QByteArray text("123456789");
        FormState st;
        // The second argument is the last index, not a length: 8 takes in all nine digits.
        QCOMPARE(Crc16(reinterpret_cast<const quint8*>(text.constData()), 8, st), quint16(0x4B37));
        QCOMPARE(st.HiByte, 0x37);
        QCOMPARE(st.LoByte, quint8(0x4B));
    }

    void requestFrames_data() {
        QTest::addColumn<Frame>("head");
        QTest::addColumn<QByteArray>("whole");
        // This column holds the CRC as a number, while the frame carries its low-order byte first:
        // 0xCB05 travels as 05 CB.
        QTest::addColumn<int>("crc");
        QTest::newRow("measurement read, 3 registers")
            << readRequest(1, 3, 0, 3) << QByteArray::fromHex("01030000000305CB") << 0xCB05;
        QTest::newRow("parameter read, row 0")
            << readRequest(1, 3, 4, 1) << QByteArray::fromHex("010300040001C5CB") << 0xCBC5;
        QTest::newRow("parameter write, row 0, 10000")
            << writeRequest(1, 0x0A04, 0x2710) << QByteArray::fromHex("01060A042710D1EF") << 0xEFD1;
        QTest::newRow("address change 1 to 2")
            << writeRequest(1, 0x0B00, 2) << QByteArray::fromHex("01060B0000020A2F") << 0x2F0A;
        QTest::newRow("address read")
            << addressQuery() << QByteArray::fromHex("FA250200000199FE") << 0xFE99;
    }
    void requestFrames() {
        QFETCH(Frame, head);
        QFETCH(QByteArray, whole);
        QFETCH(int, crc);
        FormState st;
        QCOMPARE(bytes(head).left(6), whole.left(6));
        QCOMPARE(head[6], quint8(0)); // the head leaves the CRC to sealFrame
        sealFrame(head, st);
        QCOMPARE(bytes(head), whole);
        QCOMPARE(st.HiByte, crc & 0xFF);
        QCOMPARE(int(st.LoByte), crc >> 8);
    }

    // Each seal copies its own CRC: the second frame must not keep the first one's bytes.
    void consecutiveFramesDoNotMixCrc() {
        FormState st;
        Frame a = readRequest(1, 3, 0, 3);
        Frame b = addressQuery();
        sealFrame(a, st);
        sealFrame(b, st);
        QCOMPARE(bytes(a), QByteArray::fromHex("01030000000305CB"));
        QCOMPARE(bytes(b), QByteArray::fromHex("FA250200000199FE"));
        // The shared state keeps just the latest CRC, here 0xFE99, so its low-order byte is now
        // 0x99.
        QCOMPARE(st.HiByte, 0x99);
    }

    void formatHex_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // 10 to 15 need a letter and a leading zero at once; 16 is the first value that fills both
        // digits by itself.
        for (auto [v, t] : std::initializer_list<std::pair<int, const char*>>{{0, "00"},
                                                                              {10, "0A"},
                                                                              {11, "0B"},
                                                                              {12, "0C"},
                                                                              {13, "0D"},
                                                                              {14, "0E"},
                                                                              {15, "0F"},
                                                                              {16, "10"},
                                                                              {171, "AB"},
                                                                              {255, "FF"}})
            QTest::addRow("%d", v) << v << QString::fromLatin1(t);
    }
    void formatHex() {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(FormatHex(quint8(value)), text);
    }

    void echoLine_data() {
        QTest::addColumn<Frame>("frame");
        QTest::addColumn<QString>("line");
        QTest::newRow("measurement read")
            << Frame{1, 3, 0, 0, 0, 3, 5, 0xCB} << QStringLiteral("01 03 00 00 00 03 05 CB ");
        QTest::newRow("0A to 0F and AB") << Frame{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0xAB, 0xFF}
                                         << QStringLiteral("0A 0B 0C 0D 0E 0F AB FF ");
        QTest::newRow("zeros") << Frame{} << QStringLiteral("00 00 00 00 00 00 00 00 ");
    }
    void echoLine() {
        QFETCH(Frame, frame);
        QFETCH(QString, line);
        // The phcom:: prefix is needed because this slot has the same name and hides the function.
        QCOMPARE(phcom::echoLine(frame), line);
        // Eight bytes take three characters each, the trailing space included.
        QCOMPARE(line.size(), 24);
    }

    void replyDump_data() {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QString>("dump");
        QTest::newRow("nothing") << QByteArray() << QString();
        // The space comes before each byte here, whereas echoLine puts it after.
        QTest::newRow("one byte") << QByteArray::fromHex("0F") << QStringLiteral(" 0F");
        QTest::newRow("reply head") << QByteArray::fromHex("010306") << QStringLiteral(" 01 03 06");
        QTest::newRow("0A-0E, AB, FF")
            << QByteArray::fromHex("0A0B0C0D0EABFF") << QStringLiteral(" 0A 0B 0C 0D 0E AB FF");
    }
    void replyDump() {
        QFETCH(QByteArray, received);
        QFETCH(QString, dump);
        QCOMPARE(phcom::replyDump(received), dump);
    }

    void replyDumpOfEveryByteValue() {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all += char(i);
        // All 256 values twice make 512 bytes and 1536 characters. Byte 255 starts at character
        // 765, and byte 256, which is 0x00 again, at 768.
        const QString dump = phcom::replyDump(all + all);
        QCOMPARE(dump.size(), 3 * 512);
        QCOMPARE(dump, dump.toUpper());
        QCOMPARE(dump.mid(3 * 255, 3), QStringLiteral(" FF"));
        QCOMPARE(dump.mid(3 * 256, 3), QStringLiteral(" 00"));
    }
};

QTEST_GUILESS_MAIN(tst_frame)
#include "tst_frame.moc"
