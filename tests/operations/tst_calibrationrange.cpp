// A calibration value outside the range printed beside its box, or a neutral offset with a
// fraction, is written only once the operator has confirmed it.

#include "operations/parameters.h"
#include "tests/support/logicrig.h"
#include "tests/support/sealed.h"

#include <QTest>

using namespace phcom;
using phcom::test::LogicRig;
using phcom::test::sealed;

// The frame at the far end, or its absence, shows whether a value was written. Where a question is
// expected, the same entry is tried with both answers.
class tst_calibrationrange : public QObject {
    Q_OBJECT
  private slots:
    void confirmFirst_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("asks"); // what the question says; empty: no question
        QTest::addColumn<QString>("value");    // register value written once confirmed
        const QString scaled = QStringLiteral("0.2000-5.0000");
        const QString offset = QStringLiteral("0-250");
        // The question quotes the entry without its outer blanks: " -1 " appears as -1.
        const auto outside = [](const char* entry, const QString& range) {
            return msg::valueOutsideRange(QString::fromLatin1(entry), range);
        };
        // Names the rounded number that will be written, not the entry.
        const auto whole = [](const char* written) {
            return msg::offsetWholeNumber(QString::fromLatin1(written));
        };
        // Rows 0 and 2 carry the value times 10000, so 1.0000 becomes 10000, or 2710 hex. Both
        // ends of the range, 0.2 and 5, pass without a question.
        QTest::newRow("row 0: 1.0000") << 0 << "1.0000" << QStringList() << "2710";
        QTest::newRow("row 0: 0.2") << 0 << "0.2" << QStringList() << "07D0";
        QTest::newRow("row 0: 5") << 0 << "5" << QStringList() << "C350";
        QTest::newRow("row 0: 5.0001")
            << 0 << "5.0001" << QStringList{outside("5.0001", scaled)} << "C351";
        QTest::newRow("row 0: 0.1999")
            << 0 << "0.1999" << QStringList{outside("0.1999", scaled)} << "07CF";
        // Negative values go out in two's complement: 65536 - 10000 = 55536, or D8F0 hex.
        QTest::newRow("row 0: -1") << 0 << " -1 " << QStringList{outside("-1", scaled)} << "D8F0";
        QTest::newRow("row 2: 6") << 2 << "6" << QStringList{outside("6", scaled)} << "EA60";
        // Row 1 is written unscaled, and decimals that are all zero do not count as a fraction.
        QTest::newRow("row 1: 0") << 1 << "0.00" << QStringList() << "0000";
        QTest::newRow("row 1: 250") << 1 << "250" << QStringList() << "00FA";
        QTest::newRow("row 1: 251") << 1 << "251" << QStringList{outside("251", offset)} << "00FB";
        QTest::newRow("row 1: -1") << 1 << "-1" << QStringList{outside("-1", offset)} << "FFFF";
        QTest::newRow("row 1: 2.7 writes 3") << 1 << "2.7" << QStringList{whole("3")} << "0003";
        // A half goes to the even neighbour, so 2.5 gives 2 and 300.5 gives 300.
        QTest::newRow("row 1: 2.5 writes 2") << 1 << "2.5" << QStringList{whole("2")} << "0002";
        // Both reasons share one question, with the range first.
        QTest::newRow("row 1: 300.5, both")
            << 1 << "300.5" << QStringList{outside("300.5", offset), whole("300")} << "012C";
    }
    void confirmFirst() {
        QFETCH(int, row);
        QFETCH(QString, entry);
        QFETCH(QStringList, asks);
        QFETCH(QString, value);
        // The row sets the last hex digit of the register: 0A04, 0A05 or 0A06 for rows 0 to 2. Row
        // 0 with 2710 gives 01 06 0A 04 27 10 before sealing.
        const QByteArray frame =
            sealed(QByteArray::fromHex(QByteArray("01060A0") + char('4' + row) + value.toLatin1()));
        // The answer no comes first, so an entry that needs no question has to be sent even though
        // the operator would have declined.
        for (const bool yes : {false, true}) {
            LogicRig rig;
            rig.choosePort();
            rig.view.texts[ctl::txtStationID] = QStringLiteral("1");
            rig.view.texts[ctl::txtsetValue(row)] = entry;
            // A declined question must leave this echo and the CmdKind below untouched.
            rig.view.texts[ctl::txtCommand] = QStringLiteral("old");
            rig.st.CmdKind = 1;
            rig.view.answer = [yes](const QString&) { return yes; };
            rig.logic.parameters().cmdSet_Click(row);
            if (asks.isEmpty()) {
                QVERIFY(rig.view.messages.isEmpty());
            } else {
                QCOMPARE(rig.view.messageTexts(), QStringList{msg::confirmWrite(asks)});
                QCOMPARE(rig.view.messages[0].icon, MsgIcon::Question);
            }
            if (yes || asks.isEmpty()) {
                QCOMPARE(rig.far.receive(8), frame);
                QCOMPARE(rig.st.CmdKind, qint16(3));
                if (asks.isEmpty())
                    break; // no question, so the answer does not matter
            } else {
                QVERIFY(rig.far.silent(20));
                QCOMPARE(rig.st.CmdKind, qint16(1));
                QCOMPARE(rig.view.texts[ctl::txtCommand], QStringLiteral("old"));
            }
        }
    }

    // Values the frame cannot hold are refused as before, without a question.
    void refusedWithoutAQuestion_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("entry");
        // Times 10000 this is 65536, one more than sixteen bits can hold.
        QTest::newRow("row 0: 6.5536") << 0 << "6.5536";
        // Rounding half to even would make this 65536, again one past the largest register value.
        QTest::newRow("row 1: 65535.5") << 1 << "65535.5";
        QTest::newRow("row 1: -0.3") << 1 << "-0.3";
        QTest::newRow("row 1: text") << 1 << "abc";
    }
    void refusedWithoutAQuestion() {
        QFETCH(int, row);
        QFETCH(QString, entry);
        LogicRig rig;
        rig.choosePort();
        rig.view.texts[ctl::txtsetValue(row)] = entry;
        // Consent is given in advance, so a question asked here would let the frame out and break
        // the silence expected below.
        rig.view.answer = [](const QString&) { return true; };
        rig.logic.parameters().cmdSet_Click(row);
        QCOMPARE(rig.view.messageTexts(), QStringList{msg::valueWrong()});
        QVERIFY(rig.far.silent(20));
    }
};

QTEST_GUILESS_MAIN(tst_calibrationrange)
#include "tst_calibrationrange.moc"
