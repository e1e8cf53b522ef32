/*
 * Checks the arithmetic between an operator's entry on a calibration row and the 16-bit register
 * that holds it, along with the address and measurement rules of the sensor map. Slots ending in
 * _data fill tables, and the slot of the same name then runs once per row, fetching its columns by
 * name. One pair follows an entry to its register and back, another lists entries that have no
 * register, and a third ties the stricter conversion to the plain one. The last two slots pin
 * single values and limits.
 */
#include "sensor/calibration.h"
#include "sensor/sensormap.h"

#include <QTest>

using namespace phcom;

// The calibration rows as the window and the client both write and read them back.
class tst_calibration : public QObject {
    Q_OBJECT
  private slots:
    // A value written on a row reads back as the same value, in the text the window shows.
    void writeThenReadBack_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("entry");
        QTest::addColumn<int>("reg");
        QTest::addColumn<QString>("shown");
        // Kept apart from the entry because rounding or wrapping can change it. Cells must match
        // the column type at run time, hence 1.0 and not 1.
        QTest::addColumn<double>("readBack");
        QTest::newRow("row 0: 1") << 0 << 1.0 << 10000 << "1.0000" << 1.0;
        QTest::newRow("row 0: 0.2") << 0 << 0.2 << 2000 << "0.2000" << 0.2;
        QTest::newRow("row 0: 5") << 0 << 5.0 << 50000 << "5.0000" << 5.0;
        QTest::newRow("row 0: 6.5535") << 0 << 6.5535 << 65535 << "6.5535" << 6.5535;
        // 0.00005 times 10000 is 0.5, a tie between 0 and 1, and the even 0 wins.
        QTest::newRow("row 0: 0.00005 rounds to even") << 0 << 0.00005 << 0 << "0.0000" << 0.0;
        QTest::newRow("row 1: 250") << 1 << 250.0 << 250 << "250" << 250.0;
        QTest::newRow("row 1: 2.5 rounds to even") << 1 << 2.5 << 2 << "2" << 2.0;
        QTest::newRow("row 1: -1 reads back unsigned") << 1 << -1.0 << 65535 << "65535" << 65535.0;
        QTest::newRow("row 2: 1.2345") << 2 << 1.2345 << 12345 << "1.2345" << 1.2345;
        // -1 scales to -10000 and is stored as 65536 - 10000 = 55536, which reads back as 5.5536.
        QTest::newRow("row 2: -1 reads back unsigned") << 2 << -1.0 << 55536 << "5.5536" << 5.5536;
    }
    void writeThenReadBack() {
        QFETCH(int, row);
        QFETCH(double, entry);
        QFETCH(int, reg);
        QFETCH(QString, shown);
        QFETCH(double, readBack);
        const auto r = calibration::registerValue(row, entry);
        QVERIFY(r.has_value());
        QCOMPARE(int(*r), reg);
        QCOMPARE(calibration::displayText(row, *r), std::optional<QString>(shown));
        QCOMPARE(calibration::displayValue(row, *r), readBack);
    }

    void refusedEntries_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("entry");
        // A tie that rounds to the even 65536, one past the largest 16-bit value.
        QTest::newRow("row 1: 65535.5") << 1 << 65535.5;
        QTest::newRow("row 1: -65536") << 1 << -65536.0;
        QTest::newRow("row 1: -0.3 would wrap to 65536") << 1 << -0.3;
        QTest::newRow("row 0: 6.5536 past the register") << 0 << 6.5536;
        // -6.6 scales to -66000, and adding 65536 still leaves -464, so no register can stand for
        // it.
        QTest::newRow("row 2: -6.6 below the register") << 2 << -6.6;
    }
    void refusedEntries() {
        QFETCH(int, row);
        QFETCH(double, entry);
        QCOMPARE(calibration::registerValue(row, entry), std::nullopt);
    }

    // What stands for a register as entered, whatever the operator confirms: no negative
    // coefficient, no offset below -32768; otherwise registerValue()'s register.
    void exactRegisterValue_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("entry");
        QTest::addColumn<int>("reg"); // -1: refused
        QTest::newRow("row 0: 0") << 0 << 0.0 << 0;
        QTest::newRow("row 0: -0") << 0 << -0.0 << 0;
        QTest::newRow("row 0: 6.5535") << 0 << 6.5535 << 65535;
        QTest::newRow("row 0: 6.5536") << 0 << 6.5536 << -1;
        QTest::newRow("row 0: -0.0001") << 0 << -0.0001 << -1;
        QTest::newRow("row 2: -1") << 2 << -1.0 << -1;
        // Stored as 65536 - 32768 = 32768. One lower would land on 32767, the same register as the
        // positive entry 32767, and is refused.
        QTest::newRow("row 1: -32768") << 1 << -32768.0 << 32768;
        QTest::newRow("row 1: -32769") << 1 << -32769.0 << -1;
        QTest::newRow("row 1: -65535") << 1 << -65535.0 << -1;
        QTest::newRow("row 1: 65535") << 1 << 65535.0 << 65535;
        QTest::newRow("row 1: 12.5") << 1 << 12.5 << 12;
    }
    void exactRegisterValue() {
        QFETCH(int, row);
        QFETCH(double, entry);
        QFETCH(int, reg);
        const auto r = calibration::exactRegisterValue(row, entry);
        // A refusal folds into -1, which no register can equal, so one column serves both
        // outcomes.
        QCOMPARE(r ? int(*r) : -1, reg);
        if (r)
            QCOMPARE(r, calibration::registerValue(row, entry));
    }

    void registersAndRanges() {
        QCOMPARE(calibration::writeRegister(0), quint16(0x0A04));
        QCOMPARE(calibration::writeRegister(2), quint16(0x0A06));
        QCOMPARE(calibration::readRegister(1), quint16(5));
        QCOMPARE(calibration::displayText(3, 1), std::nullopt);
        QVERIFY(calibration::printedRange(0).contains(0.2));
        // The printed range is narrower than the register: 5.0001 is outside it, although row 0
        // can store up to 6.5535.
        QVERIFY(!calibration::printedRange(0).contains(5.0001));
        QVERIFY(calibration::printedRange(1).contains(250));
        QVERIFY(!calibration::printedRange(1).contains(-1));
        QCOMPARE(calibration::registerRange(0).low, 0.0);
        QCOMPARE(calibration::registerRange(2).high, 6.5535);
        QCOMPARE(calibration::registerRange(1).low, -32768.0);
        QCOMPARE(calibration::registerRange(1).high, 65535.0);
    }

    void measurementsAndAddresses() {
        QCOMPARE(sensor::measurementValue(sensor::Ph, 700), 7.0);
        QCOMPARE(sensor::measurementValue(sensor::Millivolt, 123), 123.0);
        QCOMPARE(sensor::measurementValue(sensor::Ad, 65535), 65535.0);
        // The raw 5 counts hundredths, as the 700 for pH does, while millivolts and AD pass
        // unscaled.
        QCOMPARE(sensor::measurementValue(sensor::Fourth, 5), 0.05);
        QVERIFY(!sensor::isBusAddress(0));
        QVERIFY(sensor::isBusAddress(247));
        QVERIFY(!sensor::isBusAddress(248));
        // An address that can be assigned has a lower top than one that can be polled: 35 against
        // 247.
        QVERIFY(sensor::isNewAddress(35));
        QVERIFY(!sensor::isNewAddress(36));
        QVERIFY(!sensor::isNewAddress(0));
    }
};

QTEST_APPLESS_MAIN(tst_calibration)
#include "tst_calibration.moc"
